// The built-ins' screen hooks and their windowless answers.
#include "runtime/screenhk.h"

namespace {

// Windowless answers: every metric is 0 and there is no elided text.
Natural NoMetric(Natural) { return 0; }
String NoText(const String&, Natural) { return String(); }
// What's-this mode is never entered and never on.
void NoWhatsThis() {}
bool NotInWhatsThis() { return false; }
// File and signature requests are dropped; nothing is queued.
void NoFileName(bool, bool, const String&, const String&, const String&, const String&, const String&) {}
void NoSignature(const StdString&, const StdString&, Natural, Natural, Natural) {}

}  // namespace

// Any code not listed answers 0.
Natural SystemScreen_BlindPaletteColor(Natural code) {
  switch (code) {
    case 19:
      return 0xFFFFBF;
    case 10:
      return 0xFFFFFF;
    case 11:
      return 0xBFBFBF;
    case 1001:
      return 0xDEDEDE;
    default:
      return 0;
  }
}

// The values follow the struct's field order and match those SystemScreen_hooks starts with.
SystemScreen_Hooks SystemScreen_Hooks::Defaults() {
  return {NoMetric,   SystemScreen_BlindPaletteColor, NoText, NoWhatsThis, NotInWhatsThis, NoFileName,
          NoSignature};
}

// Constant-initialised, so that no start-up code can see it empty.
SystemScreen_Hooks SystemScreen_hooks = {
    NoMetric, SystemScreen_BlindPaletteColor, NoText, NoWhatsThis, NotInWhatsThis, NoFileName, NoSignature};
