// The text widget: the tagged string's HTML with its images' sections read,
// and the text printed into the pane's area.
#include "render/textwi.h"

#include <cstring>
#include <limits>

#include "render/frame.h"
#include "render/gui_shell.h"
#include "render/screen.h"
#include "util/autounlo.h"
#include "util/html.h"

namespace {

int32_t Signed(uint32_t n) {
  return n > uint32_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(n);
}

// Every section of every image the HTML after the first NUL names.
void ReadImageSections(const String& text) {
  const char* nul = static_cast<const char*>(memchr(text.Str(), 0, text.Length()));
  uint32_t start = uint32_t(nul - text.Str()) + 1;
  Html_Parser parser(text.Str() + start, text.Length() - start);
  parser.Parse();
  AutoUnlocker<String> frame;
  for (const Html_Image& image : parser.Images()) {
    String source(parser.Text() + image.source_pos, image.source_size);
    Natural count = GuiShell_ImageSectionCount(source);
    for (Natural section = 1; section <= count; ++section) GuiShell_ImageSectionContent(source, section);
  }
}

}  // namespace

void TextWidget::SetContent(const String& text) {
  ishtml = Screen::IsTag(text, 0);
  if (ishtml) {
    ReadImageSections(text);
    content = QString::fromUtf8(Screen::ConstructTag(text, 0));
  } else {
    content = text.IsNull() ? QString() : QString::fromUtf8(text.Str(), qsizetype(text.Length()));
  }
}

void TextWidget::Redraw(Frame& frame) {
  uint32_t W = frame.Width(), H = frame.Height();
  if (W == 0 || H == 0) return;
  if (!wrap) {
    frame.SaveState();
    frame.ClipToRectangle(0, 0, W, H);
  }
  if (!frame.Transparent()) frame.Rectangle(0, 0, W, H, 0, LINETYPE_NONE);
  frame.Print(ishtml, 0, 0, wrap ? Signed(W) : 0, center ? Signed(H) : 0, content);
  if (!wrap) frame.RestoreState();
}
