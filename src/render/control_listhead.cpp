// Header labels, fitted-column counts and compact lines of the lists.
#include "render/control_listhead.h"

#include <QFontMetrics>
#include <algorithm>
#include <deque>

#include "render/control_q.h"

unsigned Control_HeaderLabelType(const QFontMetrics& metrics, int available,
                                 const std::function<QVariant(unsigned)>& label) {
  for (unsigned n = 1; n <= 3; ++n) {
    const QVariant value = label(n);
    if (n >= 2 && !value.isValid()) return n - 1;
    if (n == 3) return 3;
    if (Control_StringWidth(metrics, value.toString()) < available) return n;
  }
  return 3;
}

unsigned Control_FittedCount(unsigned maxcolumns, int viewportwidth, int width) {
  // A section dragged to nothing fits once (no division by zero).
  const int fit = width <= 0 ? 1 : std::max(1, (viewportwidth + width / 2) / width);
  return std::min(maxcolumns, unsigned(fit));
}

QString Control_FittedLabel(QString label, unsigned n) {
  return label.replace(QLatin1Char('@'), QString::number(n));
}

std::vector<std::pair<int, int>> Control_CompactLines(const std::vector<bool>& rightaligned) {
  std::vector<std::pair<int, int>> lines;
  std::deque<size_t> openleft, openright;  // lines waiting for a partner
  for (size_t c = 0; c < rightaligned.size(); ++c) {
    if (rightaligned[c]) {
      if (!openleft.empty()) {
        lines[openleft.front()].second = int(c);
        openleft.pop_front();
      } else {
        openright.push_back(lines.size());
        lines.emplace_back(-1, int(c));
      }
    } else if (!openright.empty()) {
      lines[openright.front()].first = int(c);
      openright.pop_front();
    } else {
      openleft.push_back(lines.size());
      lines.emplace_back(int(c), -1);
    }
  }
  return lines;
}
