// The rich text edit's formatting through the "Control::" built-ins, its
// pasted images against the size limit, the image resources from the
// program's sections and their refresh, and the grip band.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <fstream>
#include <random>
#include <set>

#include "main/run.h"
#include "render/control.h"
#include "render/control_rich.h"
#include "support/guiapp.h"
#include "support/warnlog.h"
#include "textfix.h"
#include "util/autounlo.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The application's image names: the holder "Image", the size limit and
// the image sections.
const char IMAGENODES[] =
    "image: FREE_HOLDER \"Image\"\n"
    "bind \"Image\" image\n"
    "app_string: BUILD_HOLDER app string\n"
    "string_natural: BUILD_HOLDER string natural\n"
    "app_string_natural: BUILD_HOLDER app string_natural\n"
    "bind \"Application_ImageSizeLimit\" (NULL_COLUMN app natural)\n"
    "bind \"Application_ImageSectionCount\" (NULL_COLUMN app_string natural)\n"
    "bind \"Application_ImageSectionContent\" (NULL_COLUMN app_string_natural string)\n";

class RichFormatTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess(IMAGENODES)));
  }
};

// The same program without the holder "Image".
class RichFormatNoImageTest : public ControlProgramTest {
 protected:
  void SetUp() override {
    ControlProgramTest::SetUp();
    std::string nodes = IMAGENODES;
    nodes.erase(0, nodes.find("app_string:"));
    ASSERT_TRUE(WriteProgram(PathOf("DEFAULT.tier"), ControlProgram_InProcess(nodes)));
  }
};

// The program's images by name, their sections one each; the size limit.
struct Images {
  std::map<std::string, std::string> bytes;
  Natural limit = 0;
  ReservedColumn *count = nullptr, *content = nullptr, *sizelimit = nullptr;

  explicit Images(ModelProgram& p) {
    TextFix_Focusable(p);
    count = &p.Fake(Run::imagesectioncountcolumn);
    content = &p.Fake(Run::imagesectioncontentcolumn);
    sizelimit = &p.Fake(Run::imagesizelimitcolumn);
    count->value = [this](const Recno_Ref& r) {
      const String name = r->GetTail()->GetString();
      const bool known = bytes.count(std::string(name.Str() ? name.Str() : "", name.Length())) > 0;
      return count->values->CreateNatural(known ? 1 : 0);
    };
    content->value = [this](const Recno_Ref& r) {
      const String name = r->GetTail()->GetHead()->GetString();
      const std::string& b = bytes[std::string(name.Str() ? name.Str() : "", name.Length())];
      return content->values->CreateString(String(b.data(), uint32_t(b.size())));
    };
    sizelimit->value = [this](const Recno_Ref&) { return sizelimit->values->CreateNatural(limit); };
  }
  // The images' data changed: every record read so far.
  void Touch() {
    for (ReservedColumn* column : {count, content}) {
      const std::set<std::string> read(column->reads.begin(), column->reads.end());
      for (const std::string& text : read) column->Changed(text);
    }
  }
};

std::string Str(const String& s) { return std::string(s.Str() ? s.Str() : "", s.Length()); }

// Font texts set and read back, on a 10-point default font: the
// size in quarter steps of the default, 25% at the least, none at 100%.
TEST_F(RichFormatTest, FontsGoAndComeAsTexts) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    AutoUnlocker<String> frame;
    TextLines program(scene, {TextFix_Tagged("p", "some text")});
    auto& edit = TextFix_Rich(scene);
    edit.document()->setDefaultFont(QFont("DejaVu Sans", 10));
    const Recno_Ref c = scene.Record(1);
    EXPECT_EQ(Str(Control::CurrentFont(c)), "SS");
    struct Case {
      const char* set;
      const char* read;
    };
    for (const Case& k :
         {Case{"SSBI200%", "SSBI200%"}, Case{"SS", "SS"}, Case{"SS100%", "SS"}, Case{"SEU", "SEU"},
          Case{"NPC50%", "NPC50%"}, Case{"SS10%", "SS25%"}, Case{"SS20", "SS200%"}, Case{"SS11", "SS"},
          Case{"SS12", "SS125%"}, Case{"SSB", "SSB"}}) {
      SCOPED_TRACE(k.set);
      edit.setCurrentCharFormat(QTextCharFormat());
      Control::SetCurrentFont(c, String(k.set));
      EXPECT_EQ(Str(Control::CurrentFont(c)), k.read);
    }
    edit.setCurrentCharFormat(QTextCharFormat());
    Control::SetCurrentFont(c, String("SE150%"));
    const QFont times = edit.currentCharFormat().font();
    EXPECT_EQ(times.family(), "Times");
    EXPECT_DOUBLE_EQ(times.pointSizeF(), 15);
    // On a selection the font applies to the selected text.
    QTextCursor select(edit.document());
    select.setPosition(0);
    select.setPosition(4, QTextCursor::KeepAnchor);
    edit.setTextCursor(select);
    Control::SetCurrentFont(c, String("SSB"));
    QTextCursor inside(edit.document());
    inside.setPosition(2);
    EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);
    inside.setPosition(7);
    EXPECT_NE(inside.charFormat().fontWeight(), QFont::Bold);
  });
}

// Colours, alignment, link, list style and indent by the built-ins'
// names, set and read back; clearing the format undoes them.
TEST_F(RichFormatTest, FormatsByTheBuiltIns) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    AutoUnlocker<String> frame;
    TextLines program(scene, {TextFix_Tagged("p", "first"), TextFix_Tagged("p", "second")});
    auto& edit = TextFix_Rich(scene);
    const Recno_Ref c = scene.Record(1);
    EXPECT_EQ(Str(Control::CurrentForeground(c)), "");
    EXPECT_EQ(Str(Control::CurrentBackground(c)), "");
    EXPECT_EQ(Str(Control::CurrentAlignment(c)), "L");
    EXPECT_EQ(Str(Control::CurrentListStyle(c)), "");
    EXPECT_EQ(Str(Control::CurrentAnchorHref(c)), "");
    Control::SetCurrentForeground(c, String("#a0b1c2"));
    Control::SetCurrentBackground(c, String("red"));
    EXPECT_EQ(Str(Control::CurrentForeground(c)), "#A0B1C2");
    EXPECT_EQ(Str(Control::CurrentBackground(c)), "#FF0000");
    Control::SetCurrentForeground(c, String(""));
    EXPECT_EQ(Str(Control::CurrentForeground(c)), "");

    struct Align {
      const char* set;
      const char* read;
    };
    for (const Align& a : {Align{"J", "J"}, Align{"C", "C"}, Align{"CR", "C"}, Align{"R", "R"},
                           Align{"x", "L"}, Align{"", "L"}}) {
      Control::SetCurrentAlignment(c, String(a.set));
      EXPECT_EQ(Str(Control::CurrentAlignment(c)), a.read) << a.set;
    }
    for (const Align& l : {Align{"1", "1"}, Align{"D", "D"}, Align{"DD", "D"}, Align{"Q", "I"},
                           Align{"a", "a"}, Align{"", ""}, Align{"S", "S"}}) {
      Control::SetCurrentListStyle(c, String(l.set));
      EXPECT_EQ(Str(Control::CurrentListStyle(c)), l.read) << l.set;
    }
    Control::SetCurrentListStyle(c, String(""));
    EXPECT_EQ(edit.textCursor().currentList(), nullptr);
    Control::SetCurrentIndent1(c, 3);
    EXPECT_EQ(Control::CurrentIndent(c), 2u);
    Control::SetCurrentAnchorHref(c, String("http://example.org/"));
    EXPECT_EQ(Str(Control::CurrentAnchorHref(c)), "http://example.org/");
    EXPECT_EQ(edit.currentCharFormat().underlineStyle(), QTextCharFormat::SingleUnderline);
    Control::SetCurrentAnchorHref(c, String(""));
    EXPECT_EQ(Str(Control::CurrentAnchorHref(c)), "");
    EXPECT_EQ(edit.currentCharFormat().underlineStyle(), QTextCharFormat::NoUnderline);

    // Bold text in a list, cleared.
    QTextCursor all(edit.document());
    all.select(QTextCursor::BlockUnderCursor);
    edit.setTextCursor(all);
    Control::SetCurrentFont(c, String("SSBU"));
    Control::SetCurrentListStyle(c, String("1"));
    Control::ClearFormat(c);
    EXPECT_EQ(Str(Control::CurrentFont(c)), "SS");
    EXPECT_EQ(Str(Control::CurrentListStyle(c)), "");
    EXPECT_EQ(edit.textCursor().currentList(), nullptr);
    EXPECT_EQ(Control::CurrentIndent(c), 0u);
  });
}

// Plain paste takes the clipboard's text without its markup; an image is
// inserted by name; the format segment makes a view of the current font
// recompute when the selection moves.
TEST_F(RichFormatTest, PlainPasteAndImagesByName) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    AutoUnlocker<String> frame;
    TextLines program(scene, {TextFix_Tagged("p", "ab")});
    auto& edit = TextFix_Rich(scene);
    const Recno_Ref c = scene.Record(1);
    auto* data = new QMimeData;
    data->setText("plain <b>text</b>");
    data->setHtml("<b>bold</b>");
    QApplication::clipboard()->setMimeData(data);
    edit.moveCursor(QTextCursor::End);
    Control::PasteAsPlainText(c);
    EXPECT_EQ(edit.toPlainText(), "abplain <b>text</b>");
    EXPECT_EQ(Str(Control::CurrentFont(c)), "SS");
    Control::InsertImage(c, String("0123ABCD"));
    EXPECT_THAT(edit.toHtml().toStdString(), HasSubstr("<img src=\"0123ABCD\""));
  });
}

QImage Noise(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 random(w * 1000 + h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) image.setPixel(x, y, random() & 0xFFFFFF);
  return image;
}

// A pasted image over the limit: "Image too big" with its PNG size, nothing
// inserted, and the drop refused in advance (also with no limit at all);
// under the limit: the image shows at once and its key names it in the
// HTML. Each offered format is written to the warnings.
TEST_F(RichFormatTest, PastedImagesAgainstTheLimit) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    AutoUnlocker<String> frame;
    TextLines program(scene, {TextFix_Tagged("p", "x")});
    program.follow = false;
    auto& edit = TextFix_Rich(scene);
    const QImage image = Noise(55, 55);
    const QByteArray png = GuiApp_Png(image);
    ASSERT_GT(png.size(), 8000);
    ASSERT_LT(png.size(), 12000);
    QMimeData data;
    data.setImageData(image);
    struct Case {
      Natural limit;
      bool taken;
    };
    for (Case k : {Case{0, false}, Case{5000, false}, Case{20000, true}}) {
      SCOPED_TRACE(k.limit);
      images.limit = k.limit;
      unlink("warnings.log");
      edit.clear();
      EXPECT_EQ(edit.canInsertFromMimeData(&data), k.taken);
      edit.insertFromMimeData(&data);
      const std::vector<std::string> warnings = LoggedWarnings();
      ASSERT_FALSE(warnings.empty());
      EXPECT_EQ(warnings[0], "insertFromMimeData application/x-qt-image");
      const std::string html = edit.toHtml().toStdString();
      if (!k.taken) {
        EXPECT_THAT(warnings, ElementsAre(warnings[0], "Image too big " + std::to_string(png.size())));
        EXPECT_THAT(html, testing::Not(HasSubstr("<img")));
        continue;
      }
      EXPECT_EQ(warnings.size(), 1u);
      const size_t at = html.find("<img src=\"");
      ASSERT_NE(at, std::string::npos) << html;
      const std::string key = html.substr(at + 10, 40);
      EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
      const QVariant shown =
          edit.document()->resource(QTextDocument::ImageResource, QUrl(QString::fromStdString(key)));
      EXPECT_EQ(qvariant_cast<QImage>(shown).size(), QSize(55, 55));
      const QImage picture = GuiApp_Grab(&edit, "pasted.png");
      EXPECT_NE(picture.pixelColor(20, 20), picture.pixelColor(150, 150));
    }
    // A dropped image file is read from the file; a pipe of that kind of
    // name is passed over for the data's own image, at once.
    std::ofstream("drop.png", std::ios::binary) << png.toStdString();
    ASSERT_EQ(mkfifo("pipe.png", 0600), 0);
    QMimeData file, pipe;
    file.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath("drop.png"))});
    pipe.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath("pipe.png"))});
    pipe.setImageData(Noise(5, 5));
    EXPECT_EQ(Control_MimeImage(&file).size(), QSize(55, 55));
    EXPECT_EQ(Control_MimeImage(&pipe).size(), QSize(5, 5));

    // Text offers its formats one by one and is inserted as text.
    unlink("warnings.log");
    QMimeData text;
    text.setText("words");
    text.setHtml("<i>words</i>");
    edit.clear();
    edit.insertFromMimeData(&text);
    EXPECT_THAT(LoggedWarnings(), testing::UnorderedElementsAre("insertFromMimeData text/plain",
                                                                "insertFromMimeData text/html"));
    EXPECT_EQ(edit.toPlainText(), "words");
  });
}

// Without image records a pasted image has nowhere to go: nothing is
// inserted, and the warning says why.
TEST_F(RichFormatNoImageTest, APastedImageWithoutImageRecordsIsLeftOut) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    images.limit = 100000;
    TextLines program(scene, {TextFix_Tagged("p", "x")});
    program.follow = false;
    auto& edit = TextFix_Rich(scene);
    unlink("warnings.log");
    QMimeData data;
    data.setImageData(Noise(10, 10));
    edit.insertFromMimeData(&data);
    const std::vector<std::string> warnings = LoggedWarnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_THAT(warnings[1], testing::StartsWith("Pasted image of "));
    EXPECT_THAT(edit.toHtml().toStdString(), testing::Not(HasSubstr("<img")));
    EXPECT_THAT(TextFix_Calls(scene), IsEmpty());
  });
}

// "Paste" posted to the edit with an image on the clipboard: an editable
// edit inserts it and sends its element, a read-only one takes nothing, as
// the widget takes no text there.
TEST_F(RichFormatTest, AReadOnlyEditTakesNoPastedImage) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    ReservedColumn& focusable = p.Fake(Control_focusablecolumn);
    bool editable = true;
    focusable.value = [&](const Recno_Ref&) { return focusable.values->CreateBool(editable); };
    p.Start();
    AutoUnlocker<String> frame;
    images.limit = 100000;
    TextLines program(scene, {TextFix_Tagged("p", "x")});
    program.follow = false;
    auto& edit = TextFix_Rich(scene);
    QApplication::clipboard()->setImage(Noise(12, 12));
    for (bool on : {true, false}) {
      SCOPED_TRACE(on ? "editable" : "read-only");
      editable = on;
      ControlScene::Changed(focusable, 1);
      program.Publish();
      scene.Settle();
      ASSERT_EQ(edit.isReadOnly(), !on);
      scene.calls.clear();
      unlink("warnings.log");
      Control::Postpone(scene.Record(1), String("Paste"));
      scene.Settle();
      // The image's element reaches the program from the editable edit
      // only; the read-only one sends nothing at all.
      std::string calls;
      for (const std::string& call : TextFix_Calls(scene)) calls += call + "\n";
      EXPECT_EQ(calls.find("<img src=") != std::string::npos, on) << calls;
      if (!on) EXPECT_EQ(calls, "");
      EXPECT_THAT(LoggedWarnings(), testing::Contains(HasSubstr("insertFromMimeData")));
    }
  });
}

// Images named by the HTML come from the program's sections, read once;
// a change of an image's bytes shows on the next visible update.
TEST_F(RichFormatTest, ImagesFollowTheirRecords) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    AutoUnlocker<String> frame;
    images.bytes["IMG"] = KindFix_Png(20, 10, Qt::red);
    TextLines program(scene, {TextFix_Tagged("p", "<img src=\"IMG\">")});
    auto& edit = TextFix_Rich(scene);
    auto pixel = [&] {
      const QImage picture = GuiApp_Grab(&edit, "image.png");
      const QRect at = edit.cursorRect(QTextCursor(edit.document()));
      return picture.pixelColor(at.left() + 6 + edit.viewport()->x(), at.center().y() + edit.viewport()->y());
    };
    EXPECT_EQ(pixel(), QColor(Qt::red));
    EXPECT_EQ(edit.images.Size(), 1);
    images.bytes["IMG"] = KindFix_Png(20, 10, Qt::blue);
    images.Touch();
    scene.Settle();
    EXPECT_EQ(pixel(), QColor(Qt::blue));
    // A name without data shows nothing and is kept.
    program.lines = {TextFix_Tagged("p", "a<img src=\"NONE\">b")};
    program.Publish();
    scene.Settle();
    EXPECT_EQ(edit.images.Size(), 2);
    EXPECT_EQ(edit.toPlainText().size(), 3);
  });
}

// The band over a selected image: four corner grips on an image 20 pixels
// wide, the middle ones too from 24; dragging the bottom-right grip resizes
// the image, and no drag makes the band smaller than 8 x 8.
TEST_F(RichFormatTest, TheGripBandResizesTheImage) {
  ModelProgram_Run([](ModelProgram& p) {
    KindScene scene(p);
    Images images(p);
    p.Start();
    AutoUnlocker<String> frame;
    images.bytes["A"] = KindFix_Png(20, 12, Qt::green);
    images.bytes["B"] = KindFix_Png(24, 12, Qt::green);
    TextLines program(scene, {TextFix_Tagged("p", "<img src=\"A\"> <img src=\"B\">")});
    program.follow = false;
    auto& edit = TextFix_Rich(scene);
    Control_GripBand& band = *edit.gripband;
    auto grips = [&] {
      std::vector<int> out;
      for (const auto& [grip, square] : band.GripPositions()) out.push_back(grip);
      return out;
    };
    QTextCursor cursor(edit.document());
    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    ASSERT_TRUE(band.isVisible());
    EXPECT_EQ(band.width(), 20);
    EXPECT_THAT(grips(), ElementsAre(1, 2, 4, 7));
    cursor.setPosition(3);
    edit.setTextCursor(cursor);
    EXPECT_EQ(band.width(), 24);
    EXPECT_THAT(grips(), ElementsAre(1, 2, 3, 4, 7, 8));
    cursor.setPosition(2);
    edit.setTextCursor(cursor);
    EXPECT_FALSE(band.isVisible());

    cursor.setPosition(1);
    edit.setTextCursor(cursor);
    const QPoint corner(band.width() - 4, band.height() - 4);
    const QSize before = band.size();
    QTest::mousePress(&band, Qt::LeftButton, Qt::NoModifier, corner);
    QTest::mouseMove(&band, corner + QPoint(10, 5));
    const QSize grown = band.size();
    EXPECT_EQ(grown, before + QSize(10, 5));
    QTest::mouseRelease(&band, Qt::LeftButton, Qt::NoModifier, corner + QPoint(10, 5));
    QTextCursor at(edit.document());
    at.setPosition(1);
    const QTextImageFormat image = at.charFormat().toImageFormat();
    EXPECT_EQ(int(image.width()), grown.width());
    EXPECT_EQ(int(image.height()), grown.height());

    // Shrinking below 8 x 8 stops at the last size that fits.
    edit.setTextCursor(cursor);
    const QPoint start(band.width() - 4, band.height() - 4);
    QTest::mousePress(&band, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&band, start - QPoint(band.width() - 10, 0));
    const int narrow = band.width();
    QTest::mouseMove(&band, start - QPoint(band.width() + 20, 0));
    EXPECT_EQ(band.width(), narrow);
    EXPECT_GE(band.width(), 8);
    QTest::mouseRelease(&band, Qt::LeftButton);
    const QImage picture = GuiApp_Grab(&edit, "band.png");
    EXPECT_EQ(picture.pixelColor(band.geometry().topLeft() + edit.viewport()->pos() + QPoint(2, 2)),
              QColor(Qt::blue));
  });
}

}  // namespace
