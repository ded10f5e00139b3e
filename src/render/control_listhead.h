// What a list's header and column sizing decide apart from the list: which
// of the three labels of a section fits, how many fitted columns of a
// dragged width fit the viewport and the tool tip that says so, and the
// compact lines that pair left- and right-aligned columns.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class QFontMetrics;

// The display type (1 normal, 2 short, 3 shortest) of a section's label:
// label(n) is the header's display value with type n. The first type whose
// text is narrower than available wins; an invalid value of type n >= 2
// falls back on n - 1; type 3 is taken without measuring.
unsigned Control_HeaderLabelType(const QFontMetrics& metrics, int available,
                                 const std::function<QVariant(unsigned)>& label);

// The number of columns of width that fit a viewport (rounded to the
// nearest), at least 1 and at most maxcolumns.
unsigned Control_FittedCount(unsigned maxcolumns, int viewportwidth, int width);

// The fitted-column tool tip: the label with every "@" replaced by n.
QString Control_FittedLabel(QString label, unsigned n);

// Compact lines: each column, in order, right-aligned or not, pairs with
// the oldest unpaired column of the other alignment or opens a line of its
// own. Lines are (left column, right column), -1 for none.
std::vector<std::pair<int, int>> Control_CompactLines(const std::vector<bool>& rightaligned);
