/*
 * Scans numbers and arc flags out of attribute text with one moving position. Each read first
 * skips separators, then takes the longest number that fits, and moves past it only if it is
 * valid; svgNumber adds the demand that nothing else remains.
 */
#include "ui/icons/SvgNumbers.h"

#include <QLocale>

#include <cmath>

namespace pellow::ui {

namespace {

// QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

void SvgNumbers::skipSeparators()
{
    bool comma = false;
    while (pos_ < text_.size()) {
        const QChar c = text_[pos_];
        // A second comma stops the skipping, so the number expected next is missing and "1,,2"
        // fails.
        if (c == QLatin1Char(',') && !comma)
            comma = true;
        else if (!c.isSpace())
            break;
        ++pos_;
    }
}

bool SvgNumbers::atEnd()
{
    skipSeparators();
    return pos_ >= text_.size();
}

QChar SvgNumbers::peek()
{
    skipSeparators();
    return pos_ < text_.size() ? text_[pos_] : QChar();
}

std::optional<double> SvgNumbers::number()
{
    skipSeparators();
    const qsizetype start = pos_;
    qsizetype i = pos_;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text_.size() && isDigit(text_[i]))
            ++i;
        return i - from;
    };
    if (i < text_.size() && (text_[i] == QLatin1Char('+') || text_[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < text_.size() && text_[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
    if (mantissa == 0)
        return std::nullopt;
    if (i < text_.size() && (text_[i] == QLatin1Char('e') || text_[i] == QLatin1Char('E'))) {
        ++i;
        if (i < text_.size() && (text_[i] == QLatin1Char('+') || text_[i] == QLatin1Char('-')))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text_.sliced(start, i - start), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    pos_ = i;
    return value;
}

std::optional<bool> SvgNumbers::flag()
{
    const QChar c = peek();
    if (c != QLatin1Char('0') && c != QLatin1Char('1'))
        return std::nullopt;
    ++pos_;
    return c == QLatin1Char('1');
}

std::optional<double> svgNumber(QStringView text)
{
    SvgNumbers numbers(text.trimmed());
    const std::optional<double> value = numbers.number();
    // Tests consumed rather than atEnd, which would skip a trailing comma and let "5," pass.
    if (!value || !numbers.consumed())
        return std::nullopt;
    return value;
}

} // namespace pellow::ui
