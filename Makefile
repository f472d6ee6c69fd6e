# Quick start: `make run` (the main job) and `make test` (the whole suite).
BUILD_DIR ?= build

.PHONY: run test build deps bench clean

run:
	@scripts/run

test:
	@scripts/test

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $$(nproc)

clean:
	rm -rf $(BUILD_DIR)
