// The text edits' program lines: the reserved methods' effects on a vector.
#include "textfix.h"

#include <QTextDocument>
#include <algorithm>

#include "render/control.h"

namespace {

// This is the natural in the tail of the record's head, used below as a 1-based line number.
Natural Second(const Recno_Ref& r) { return r->GetHead()->GetTail()->GetNatural(); }

}  // namespace

TextLines::TextLines(KindScene& scene, std::vector<std::string> initial)
    : lines(std::move(initial)), scene(scene) {
  // Labels exist only for column 1 and rows 1 to the line count, counted from 1. Any other query
  // gets an empty string.
  scene.labelat = [this](Natural n, Natural d) {
    return n == 1 && d >= 1 && d <= lines.size() ? lines[d - 1] : std::string();
  };
  auto wrap = [this, &scene](const char* name, std::function<void(const Recno_Ref&)> apply) {
    auto at = scene.methods.find(name);
    // A method missing from the scene is left unwrapped, and its edits never reach the lines.
    if (at == scene.methods.end()) return;
    ReservedMethod& method = *at->second;
    auto recorded = method.during;
    method.during = [this, &method, recorded, apply](const Recno_Ref& r) {
      recorded(r);
      // The recorded behaviour always runs first. The edit is applied and published only while
      // following, and not while the method is pending.
      if (!follow || method.pending) return;
      apply(r);
      Publish();
    };
  };
  wrap("Control_ChangeText", [this](const Recno_Ref& r) {
    const size_t y = Second(r) - 1;
    // The vector grows to reach the target row, so a change past the end pads with empty lines.
    if (lines.size() <= y) lines.resize(y + 1);
    const String text = r->GetTail()->GetString();
    lines[y] = std::string(text.Str() ? text.Str() : "", text.Length());
  });
  wrap("Control_InsertRemove", [this](const Recno_Ref& r) {
    const size_t x = Second(r) - 1;
    const Natural y = r->GetTail()->GetNatural();
    // Values below 1000000 insert that many empty lines at x. Larger values remove y − 1000000
    // lines from x. Both are clamped to the end: with x = 0 and y = 1000002, the first two lines
    // go.
    if (y < 1000000)
      lines.insert(lines.begin() + std::min(x, lines.size()), size_t(y), std::string());
    else
      lines.erase(lines.begin() + std::min(x, lines.size()),
                  lines.begin() + std::min(x + size_t(y - 1000000), lines.size()));
  });
  wrap("Control_ChangeValue", [this](const Recno_Ref& r) {
    const Natural y = r->GetTail()->GetNatural();
    // This truncates to y − 1 lines: y = 1 clears every line, and a y beyond the line count
    // changes nothing.
    if (y >= 1 && y - 1 < lines.size()) lines.resize(y - 1);
  });
  Publish();
}

void TextLines::Publish(Natural max) {
  // There is one child per line, so the scene's row count follows the vector.
  scene.children[1] = std::vector<Natural>(lines.size(), 0);
  ControlScene::Changed(*scene.count, 1);
  // Each label (1,d) up to max is announced as changed, so a view re-reads the rows the edit may
  // have touched.
  for (Natural d = 1; d <= max; d++) scene.labelatcolumn->Changed("(1," + std::to_string(d) + ")");
}

std::string TextFix_Tagged(const std::string& header, const std::string& content) {
  // The header and content are joined by one NUL, the layout the screen functions read as
  // description (or tag head) and text.
  return header + std::string(1, '\0') + content;
}

void TextFix_Focusable(ModelProgram& p) {
  ReservedColumn& focusable = p.Fake(Control_focusablecolumn);
  // Every record reports as focusable.
  focusable.value = [&focusable](const Recno_Ref&) { return focusable.values->CreateBool(true); };
}

Control_RichTextEditInstance& TextFix_Rich(KindScene& scene) {
  scene.types[1] = 29;
  return static_cast<Control_RichTextEditInstance&>(scene.Create(1, 300, 200));
}

std::vector<std::string> TextFix_Calls(ControlScene& scene) {
  // The hand-over must succeed before the recorded calls are read.
  EXPECT_TRUE(scene.HandOver());
  std::vector<std::string> out;
  for (const std::string& call : scene.Calls()) {
    std::string plain;
    for (size_t i = 0; i < call.size(); i++) {
      // Quotes are dropped and %XX escapes are decoded, so "%41" becomes "A". A '%' without two
      // hex digits after it is kept as it is.
      if (call[i] == '"') continue;
      if (call[i] == '%' && i + 2 < call.size() && isxdigit(static_cast<unsigned char>(call[i + 1])) &&
          isxdigit(static_cast<unsigned char>(call[i + 2]))) {
        plain += char(std::stoi(call.substr(i + 1, 2), nullptr, 16));
        i += 2;
        continue;
      }
      plain += call[i];
    }
    out.push_back(plain);
  }
  return out;
}

std::vector<std::string> TextFix_Lines(const QTextDocument& document) {
  std::vector<std::string> out;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    QString text = b.text();
    // Soft line breaks inside a block become '\n', so one block gives one entry.
    text.replace(QChar::LineSeparator, u'\n');
    out.push_back(text.toStdString());
  }
  return out;
}

std::string TextFix_Program(bool insertremove) {
  // The Control_InsertRemove binding is added only when asked for.
  return ControlProgram_InProcess(
      insertremove ? "bind \"Control_InsertRemove\" (NULL_METHOD control_natural_natural)\n" : "");
}
