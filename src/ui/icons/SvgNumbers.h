#pragma once

#include <QStringView>

#include <optional>

namespace pellow::ui {

// Reads an SVG attribute's numbers in turn. Numbers may touch where the
// text stays unambiguous ("1.5.5" is 1.5 then .5, "2-1" is 2 then -1);
// white space and single commas separate. A number of another form
// ("1e", "+", "1x") reads as none.
class SvgNumbers {
public:
    explicit SvgNumbers(QStringView text) : text_(text) {}

    // Whether only separators are left.
    bool atEnd();
    // The next character after separators, or a null one at the end.
    QChar peek();
    void skip() { ++pos_; }
    // Whether all was read, to the last character.
    bool consumed() const { return pos_ == text_.size(); }

    std::optional<double> number();
    // An arc's flag: one "0" or "1", which may touch what follows ("01").
    std::optional<bool> flag();

private:
    void skipSeparators();

    QStringView text_;
    qsizetype pos_ = 0;
};

// A whole attribute that holds one number, or none if it holds anything else.
std::optional<double> svgNumber(QStringView text);

} // namespace pellow::ui
