// Numbers as the window shows them, with the user's decimal separator.
#pragma once

#include <QLocale>
#include <QString>

// Fixed notation: value rounded to precision significant digits, written
// with digits decimals and no group separators (2.5, 6, 3 gives "2.500").
// A value with more integer digits than precision is written in
// exponent notation instead.
QString FloatToStrF(double value, int precision, int digits, const QLocale& locale);
