// The text edits over a whole program, on Qt's offscreen platform: 200
// characters and 10 Enters typed at line 250 of 500, until every key is
// consumed ("Control_ChangeText" stores the line, "Control_InsertRemove"
// moves the lines) and the control has read the program's lines back;
// against a bare QPlainTextEdit given the same keys. The same for the rich
// text edit over 500 paragraphs against a bare QTextEdit.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <string>
#include <vector>

#include "controlworld.h"
#include "render/control_rich.h"
#include "render/control_state.h"
#include "render/control_text.h"
#include "render/gui.h"

namespace {

constexpr int LINES = 500;
constexpr int AT = 249;

// The program's lines of record 1, kept by its methods.
struct World {
  std::unique_ptr<ModelProgram> program;
  std::unique_ptr<ControlScene> scene;
  std::vector<std::string> lines;
  ReservedColumn* labelat = nullptr;

  World() {
    BenchDirectory();
    StartPools();
    EnsureCoreApplication();
    if (!WriteProgram("DEFAULT.tier",
                      ControlProgram_InProcess(
                          "bind \"Control_InsertRemove\" (NULL_METHOD control_natural_natural)\n")))
      abort();
    if (!ParseCommandLine({"vyl", "-current", "0"})) abort();
    program = std::make_unique<ModelProgram>();
    scene = std::make_unique<ControlScene>(*program);
    ReservedColumn& focusable = program->Fake(Control_focusablecolumn);
    focusable.value = [&focusable](const Recno_Ref&) { return focusable.values->CreateBool(true); };
    labelat = &program->Fake(Control_labelatcolumn);
    labelat->value = [this](const Recno_Ref& r) {
      const Natural d = r->GetTail()->GetNatural();
      const std::string& text = d >= 1 && d <= lines.size() ? lines[d - 1] : empty;
      return labelat->values->CreateString(String(text.data(), uint32_t(text.size())));
    };
    program->Start();
    scene->methods["Control_ChangeText"]->during = [this](const Recno_Ref& r) {
      const size_t y = r->GetHead()->GetTail()->GetNatural() - 1;
      if (lines.size() <= y) lines.resize(y + 1);
      const String text = r->GetTail()->GetString();
      lines[y].assign(text.Str() ? text.Str() : "", text.Length());
      Changed(y, y + 1);
    };
    scene->methods["Control_InsertRemove"]->during = [this](const Recno_Ref& r) {
      const size_t x = r->GetHead()->GetTail()->GetNatural() - 1;
      const Natural y = r->GetTail()->GetNatural();
      const size_t before = lines.size();
      if (y < 1000000)
        lines.insert(lines.begin() + std::min(x, lines.size()), size_t(y), std::string());
      else
        lines.erase(lines.begin() + std::min(x, lines.size()),
                    lines.begin() + std::min(x + size_t(y - 1000000), lines.size()));
      Changed(x, std::max(before, lines.size()));
    };
  }

  // The count, and the lines from index first up to end, as the program's
  // own columns would change.
  void Changed(size_t first, size_t end) {
    if (scene->children[1].size() != lines.size()) {
      scene->children[1] = std::vector<Natural>(lines.size(), 0);
      ControlScene::Changed(*scene->count, 1);
    }
    for (size_t d = first + 1; d <= end; d++) labelat->Changed("(1," + std::to_string(d) + ")");
  }

  // The program's lines set anew and read by the control.
  void Publish(std::vector<std::string> now) {
    const size_t before = lines.size();
    lines = std::move(now);
    scene->children[1] = std::vector<Natural>(lines.size(), 0);
    ControlScene::Changed(*scene->count, 1);
    for (size_t d = 1; d <= std::max(before, lines.size()); d++)
      labelat->Changed("(1," + std::to_string(d) + ")");
    Settle();
  }

  // Main-loop steps until the keys are consumed and the lines read back.
  void Settle() { scene->Settle(); }

  std::string empty;
};

World* world = nullptr;

World& TheWorld() {
  if (!world) world = new World();
  return *world;
}

std::vector<std::string> PlainLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < LINES; i++)
    lines.push_back("Line number " + std::to_string(i) + " of the text, with words");
  return lines;
}

std::vector<std::string> RichEntries() {
  std::vector<std::string> entries;
  for (int i = 0; i < LINES; i++)
    entries.push_back(std::string("p") + '\0' + "Paragraph " + std::to_string(i) + " with <b>bold</b> words");
  return entries;
}

// 200 characters and 10 Enters, as key events to the widget.
void Type(QWidget& widget) {
  for (int i = 0; i < 210; i++) {
    const bool enter = i % 21 == 20;
    const int key = enter ? Qt::Key_Return : Qt::Key_A + i % 26;
    const QString text = enter ? QString("\r") : QString(QChar('a' + i % 26));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &release);
  }
}

template <class E>
void ToLine(E& edit, int line) {
  QTextCursor cursor(edit.document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::EndOfBlock);
  edit.setTextCursor(cursor);
}

// The control of the kind over the program's lines, typed into; the lines
// set back (untimed) after each round.
template <class I>
void ControlTyping(benchmark::State& state, Natural kind, const std::vector<std::string>& original) {
  World& w = TheWorld();
  w.scene->types[1] = kind;
  w.lines = original;
  w.scene->children[1] = std::vector<Natural>(LINES, 0);
  auto& edit = static_cast<I&>(w.scene->Create(1, 400, 600));
  w.Settle();
  edit.setFocus();
  for (auto _ : state) {
    ToLine(edit, AT);
    Type(edit);
    const int typed = edit.document()->blockCount();
    w.Settle();
    // The edits take at most 500 of the program's lines.
    if (edit.edit.pendingchanges != 0 || w.lines.size() != size_t(LINES + 10) ||
        edit.document()->blockCount() != 500) {
      const std::string what =
          "the program's lines do not follow the edit: " + std::to_string(edit.edit.pendingchanges) +
          " pending, " + std::to_string(w.lines.size()) + " lines, " +
          std::to_string(edit.document()->blockCount()) + " shown, " + std::to_string(typed) + " typed, " +
          std::to_string(w.scene->children[1].size()) + " counted";
      state.SkipWithError(what.c_str());
      break;
    }
    state.PauseTiming();
    w.Publish(original);
    state.ResumeTiming();
  }
  w.scene->windows.clear();
}

void BM_TextEditTyping(benchmark::State& state) {
  ControlTyping<Control_TextEditInstance>(state, 21, PlainLines());
}
BENCHMARK(BM_TextEditTyping)->Iterations(BenchIterations(30))->Unit(benchmark::kMillisecond);

// The bare widget given the text anew (untimed), then the same keys.
template <class E>
void BareTyping(benchmark::State& state, void (E::*set)(const QString&), const QString& text) {
  TheWorld();
  E edit;
  edit.resize(400, 600);
  edit.show();
  for (auto _ : state) {
    state.PauseTiming();
    (edit.*set)(text);
    QCoreApplication::processEvents();
    state.ResumeTiming();
    ToLine(edit, AT);
    Type(edit);
    QCoreApplication::processEvents();
  }
}

void BM_BarePlainTextEditTyping(benchmark::State& state) {
  QString text;
  for (const std::string& line : PlainLines()) text += QString::fromStdString(line) + "\n";
  text.chop(1);
  BareTyping<QPlainTextEdit>(state, &QPlainTextEdit::setPlainText, text);
}
BENCHMARK(BM_BarePlainTextEditTyping)->Iterations(BenchIterations(30))->Unit(benchmark::kMillisecond);

void BM_RichTextEditTyping(benchmark::State& state) {
  ControlTyping<Control_RichTextEditInstance>(state, 29, RichEntries());
}
BENCHMARK(BM_RichTextEditTyping)->Iterations(BenchIterations(10))->Unit(benchmark::kMillisecond);

void BM_BareTextEditTyping(benchmark::State& state) {
  QByteArray html;
  for (const std::string& entry : RichEntries()) {
    const size_t nul = entry.find('\0');
    html += "<p>" + QByteArray::fromStdString(entry.substr(nul + 1)) + "</p>\n";
  }
  BareTyping<QTextEdit>(state, &QTextEdit::setHtml, QString::fromUtf8(html));
}
BENCHMARK(BM_BareTextEditTyping)->Iterations(BenchIterations(10))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ControlWorld_Main(argc, argv, world); }
