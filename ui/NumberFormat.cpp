#include "ui/NumberFormat.h"

#include <charconv>
#include <cmath>

QString FloatToStrF(double value, int precision, int digits, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    if (!std::isfinite(value) || value == 0.0) {
        return plain.toString(std::isfinite(value) ? 0.0 : value, 'f', digits);
    }
    // Round to the significant digits first: 1234.5678 at precision 6 is
    // 1234.57 and reads 1234.570.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value,
                                       std::chars_format::scientific, precision - 1);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
    if (exponent >= precision) {
        return plain.toString(rounded, 'g', precision).toUpper();
    }
    return plain.toString(rounded, 'f', digits);
}
