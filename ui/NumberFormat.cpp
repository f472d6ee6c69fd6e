/*
 * Formats a number by working on its decimal digits as text: it takes the significant digits and
 * the exponent, rounds them to the decimals asked for and lays them out around the decimal point.
 * The sign is held apart and put back last. Infinities and NaN go straight to the locale.
 */
#include "ui/NumberFormat.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

QString FloatToStrF(double value, int precision, int digits, const QLocale& locale) {
    if (!std::isfinite(value)) {
        return locale.toString(value);
    }
    // The value's first `precision` significant decimal digits and its
    // decimal exponent: value = d.ddddd x 10^exponent.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value),
                                       std::chars_format::scientific, precision - 1);
    const std::string scientific(text, written.ptr);
    const std::size_t e = scientific.find('e');
    std::string mantissa;
    for (std::size_t i = 0; i < e; ++i) {
        if (scientific[i] != '.') {
            mantissa += scientific[i];
        }
    }
    int exponent = std::atoi(scientific.c_str() + e + 1);
    const bool negative = std::signbit(value) && value != 0.0;

    // The exponent is that of the rounded digits: at precision 6, 999999.7 has become 1.00000e+06,
    // so it takes exponent notation.
    if (exponent >= precision) {
        QString general = locale.toString(std::fabs(value), 'g', precision).toUpper();
        general.remove(locale.groupSeparator());
        return negative ? locale.negativeSign() + general : general;
    }
    // Round the decimal digits, not the binary value, to the decimals asked
    // for: 59.99951 at six digits is 59.9995 and reads 60.000.
    const int keep = exponent + 1 + digits;
    if (keep < static_cast<int>(mantissa.size())) {
        const bool up = keep >= 0 && mantissa[static_cast<std::size_t>(keep)] >= '5';
        mantissa.resize(static_cast<std::size_t>(std::max(keep, 0)));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && mantissa[static_cast<std::size_t>(i)] == '9') {
                mantissa[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++mantissa[static_cast<std::size_t>(i)];
            } else {
                // The carry ran off the front: 9.9996 at six digits and 3 decimals leaves 0000,
                // becomes 10000 with exponent 1 and reads 10.000. With keep 0 no digit is left, so
                // 0.0006 becomes a lone 1 and reads 0.001.
                mantissa.insert(mantissa.begin(), '1');
                ++exponent;
            }
        } else if (keep < 0) {
            mantissa.clear();
        }
    }
    // Lay the digits out around the decimal point.
    const auto digitAt = [&](int position) {
        // A position is a power of ten. Places outside the digits held read as 0, so 2.5 at
        // precision 2 still gives 2.500.
        const int index = exponent - position;
        return index >= 0 && index < static_cast<int>(mantissa.size())
                   ? mantissa[static_cast<std::size_t>(index)]
                   : '0';
    };
    QString integral;
    for (int position = std::max(exponent, 0); position >= 0; --position) {
        integral += QChar(digitAt(position));
    }
    QString fraction;
    for (int position = -1; position >= -digits; --position) {
        fraction += QChar(digitAt(position));
    }
    // Tested on the rounded digits, so that -0.0004 at 3 decimals reads 0.000 without a minus
    // sign.
    const bool allZero = !integral.contains(QRegularExpression("[1-9]")) &&
                         !fraction.contains(QRegularExpression("[1-9]"));
    QString result = integral;
    if (digits > 0) {
        result += locale.decimalPoint() + fraction;
    }
    return negative && !allZero ? locale.negativeSign() + result : result;
}
