#include "ui/SessionFile.h"

#include "system/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>

namespace {

constexpr char kFormat[] = "kelvane-session";
constexpr int kVersion = 1;

std::string Local(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

FileError Refused(const QString& fileName, const QString& why) {
    return FileError{"Can not open session " + fileName.toStdString(), why.toStdString(),
                     fileName.toStdString(), 0};
}

QJsonValue SoundJson(const std::optional<SessionSound>& sound, const QDir& folder) {
    if (!sound) {
        return QJsonValue::Null;
    }
    return QJsonObject{{"file", QDir::fromNativeSeparators(folder.relativeFilePath(sound->path))},
                       {"channel", sound->channel}};
}

QJsonArray CurveJson(const std::vector<double>& values) {
    QJsonArray array;
    for (const double v : values) {
        array.append(v);
    }
    return array;
}

bool IsBlockSize(double size) {
    for (int s = 16; s <= 65536; s *= 2) {
        if (size == s) {
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray SessionJson(const Session& session, const QString& sessionFolder) {
    const QDir folder(sessionFolder);
    const SessionView& v = session.view;
    const QJsonObject view{{"first", v.first},
                           {"last", v.last},
                           {"spectrogram", v.spectrogram},
                           {"timeAxis", v.timeAxis},
                           {"bearerBehindCurves", v.bearerBehindCurves},
                           {"logarithmicFrequencies", v.logarithmicFrequencies}};
    const QJsonObject root{{"format", kFormat},
                           {"version", kVersion},
                           {"bearer", SoundJson(session.bearer, folder)},
                           {"modulation", SoundJson(session.modulation, folder)},
                           {"bearerBlockSize", session.bearerBlockSize},
                           {"modulationBlockSize", session.modulationBlockSize},
                           {"frequencyTruePlacement", session.frequencyTruePlacement},
                           {"balance", CurveJson(session.balance)},
                           {"compression", CurveJson(session.compression)},
                           {"view", view}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<Session> ParseSession(const QByteArray& json, const QString& sessionFolder,
                             const QString& fileName, std::int32_t curveSize) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull()) {
        return Refused(fileName, "not a session file: " + error.errorString());
    }
    const QJsonObject root = document.object();
    if (root.value("format").toString() != kFormat) {
        return Refused(fileName, "not a session file");
    }
    if (root.value("version").toInt(0) != kVersion) {
        return Refused(fileName, "a session of another version");
    }
    Session session;
    const QDir folder(sessionFolder);
    for (const auto& [key, slot] :
         {std::pair{"bearer", &session.bearer}, std::pair{"modulation", &session.modulation}}) {
        const QJsonValue value = root.value(key);
        if (value.isNull() || value.isUndefined()) {
            continue;
        }
        const QJsonObject sound = value.toObject();
        const QString file = sound.value("file").toString();
        const double channel = sound.value("channel").toDouble(-1);
        if (file.isEmpty() || !(channel == 0 || channel == 1)) {
            return Refused(fileName, QString("the %1 is not a file and a channel").arg(key));
        }
        *slot = SessionSound{QDir::cleanPath(folder.absoluteFilePath(file)),
                             static_cast<std::int32_t>(channel)};
    }
    const double bearerSize = root.value("bearerBlockSize").toDouble();
    const double modulationSize = root.value("modulationBlockSize").toDouble();
    if (!IsBlockSize(bearerSize) || !IsBlockSize(modulationSize)) {
        return Refused(fileName, "a block size that is not 16, 32, ... 65536");
    }
    session.bearerBlockSize = static_cast<std::int32_t>(bearerSize);
    session.modulationBlockSize = static_cast<std::int32_t>(modulationSize);
    // Sessions saved before the placement was an option place by bins.
    const QJsonValue placement = root.value("frequencyTruePlacement");
    if (!placement.isUndefined() && !placement.isBool()) {
        return Refused(fileName, "frequencyTruePlacement is not true or false");
    }
    session.frequencyTruePlacement = placement.toBool(false);
    for (const auto& [key, curve] :
         {std::pair{"balance", &session.balance}, std::pair{"compression", &session.compression}}) {
        const QJsonArray array = root.value(key).toArray();
        if (array.size() != curveSize) {
            return Refused(fileName, QString("the %1 curve holds %2 values, not %3")
                                         .arg(key)
                                         .arg(array.size())
                                         .arg(curveSize));
        }
        for (const QJsonValue& value : array) {
            if (!value.isDouble() || !std::isfinite(value.toDouble())) {
                return Refused(fileName,
                               QString("the %1 curve holds a value that is not a number").arg(key));
            }
            curve->push_back(value.toDouble());
        }
    }
    const QJsonObject view = root.value("view").toObject();
    SessionView& v = session.view;
    v.first = view.value("first").toDouble(0.0);
    v.last = view.value("last").toDouble(1.0);
    if (!(v.first >= 0.0 && v.first < v.last && v.last <= 1.0)) {
        v.first = 0.0;
        v.last = 1.0;
    }
    v.spectrogram = view.value("spectrogram").toBool(false);
    v.timeAxis = view.value("timeAxis").toBool(true);
    v.bearerBehindCurves = view.value("bearerBehindCurves").toBool(true);
    v.logarithmicFrequencies = view.value("logarithmicFrequencies").toBool(false);
    return session;
}

Result<void> SaveSessionFile(const QString& fileName, const Session& session) {
    const QByteArray json = SessionJson(session, QFileInfo(fileName).absolutePath());
    return SafeReplace(Local(fileName), [&json](FileSink& sink) {
        return sink.Write(json.constData(), static_cast<std::size_t>(json.size()));
    });
}

Result<Session> LoadSessionFile(const QString& fileName, std::int32_t curveSize) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        const int reason =
            file.error() == QFileDevice::OpenError && !file.exists() ? ENOENT : EACCES;
        return SystemError("Can not open session " + fileName.toStdString(), fileName.toStdString(),
                           reason);
    }
    // A session is a few tens of kilobytes; anything huge is no session.
    const QByteArray json = file.read(16 * 1024 * 1024);
    return ParseSession(json, QFileInfo(fileName).absolutePath(), fileName, curveSize);
}
