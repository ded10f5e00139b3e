// The QR string function: the QR code of a string as SVG text, in pages of at
// most 1,000 dark modules that the caller joins in order.
#pragma once

#include "type/natural.h"
#include "type/strings_.h"

class String_Qr {
 public:
  // Page page (from 1) of the SVG drawing of text's QR code at error
  // correction level LOW; null for page 0 or a text no QR code can hold.
  static String QrCode(String text, Natural page);
};
