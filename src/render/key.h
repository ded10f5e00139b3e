// Key: the one record in which every user input reaches the program (keys,
// characters, mouse events, focus changes, closes, edits, selections), its
// name as the program reads it, and the key read back from such a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class String;

class Key {
 public:
  // Codes: characters below 100001, keyboard keys 100001 to 100033, pointer,
  // window and edit events from 200000. Other values are not assigned.
  static constexpr int NONE = 0;
  static constexpr int BACKSPACE = 8;
  static constexpr int TAB = 9;
  static constexpr int ENTER = 13;
  static constexpr int ESCAPE = 27;
  static constexpr int SPACE = 32;
  static constexpr int CHAR = 128;
  static constexpr int F1 = 100001;
  static constexpr int F2 = 100002;
  static constexpr int F3 = 100003;
  static constexpr int F4 = 100004;
  static constexpr int F5 = 100005;
  static constexpr int F6 = 100006;
  static constexpr int F7 = 100007;
  static constexpr int F8 = 100008;
  static constexpr int F9 = 100009;
  static constexpr int F10 = 100010;
  static constexpr int DEL = 100021;
  static constexpr int LEFT = 100022;
  static constexpr int RIGHT = 100023;
  static constexpr int UP = 100024;
  static constexpr int DOWN = 100025;
  static constexpr int PAGEUP = 100026;
  static constexpr int PAGEDOWN = 100027;
  static constexpr int END = 100028;
  static constexpr int HOME = 100029;
  static constexpr int INSERT = 100030;
  static constexpr int SCROLLLOCK = 100031;
  static constexpr int PAUSE = 100032;
  static constexpr int PRINTSCREEN = 100033;
  static constexpr int CLICK = 200000;
  static constexpr int DOUBLECLICK = 200002;
  static constexpr int TRIPLECLICK = 200003;
  static constexpr int MOUSEPRESS = 200010;
  static constexpr int MOUSEDEPRESS = 200011;
  static constexpr int MOUSEMOVE = 200012;
  static constexpr int FOCUSIN = 200013;
  static constexpr int FOCUSOUT = 200014;
  static constexpr int CLOSE = 200015;
  static constexpr int TOOLTIP = 200016;
  static constexpr int CONTEXTMENU = 200017;
  static constexpr int TRIGGER = 200022;
  static constexpr int CUT = 200023;
  static constexpr int COPY = 200024;
  static constexpr int PASTE = 200025;
  static constexpr int REFORMAT = 200026;
  static constexpr int FIND = 200027;
  static constexpr int AGAIN = 200028;
  static constexpr int SELECTALL = 200029;
  static constexpr int FOCUS = 200030;
  static constexpr int UNDO = 200031;
  static constexpr int TEXT = 200032;
  static constexpr int SELECT = 200033;
  static constexpr int DRAGMOVE = 200034;

  // No key: code NONE, button 1.
  Key() = default;
  // A plain character byte: its code, button 0.
  explicit Key(unsigned char c) : key(c), button(0) {}
  // A code with its modifiers, button 1.
  Key(int code, bool shifted, bool controled, bool alted)
      : key(code), shifted(shifted), controled(controled), alted(alted) {}
  // A code with a position or value payload.
  Key(int code, int x, int y, bool shifted, bool controled, bool alted, int button)
      : key(code), x(x), y(y), shifted(shifted), controled(controled), alted(alted), button(button) {}
  // Edited or entered text (TEXT); the bytes are kept as they are, NULs included.
  Key(int y, std::string text) : key(TEXT), y(y), button(0), text(std::move(text)) {}
  // The key a name stands for: one UTF-8 character, or a name of the fixed
  // list; any other name is code 0 and the warning "Key not recognized %s".
  explicit Key(const String& name);
  explicit Key(std::string_view name);

  bool Equal(int code) const { return key == code; }
  int GetKey() const { return key; }
  unsigned char GetChar() const { return static_cast<unsigned char>(key & 0xFF); }
  int GetX() const { return x; }
  int GetY() const { return y; }
  bool Shifted() const { return shifted; }
  bool Controled() const { return controled; }
  bool Alted() const { return alted; }
  int Button() const { return button; }
  std::string GetText() const { return text; }
  bool Empty() const { return key == 0; }
  // No modifier held and a code from 33 to 65535.
  bool IsChar() const;
  // A pointer event of the senders' contract (click, move, drag and the like).
  bool IsMouse() const;
  // The name handed to the program: "Alt+", "Shift+", "Ctrl+" as held, the
  // button ("RIGHT", "WHEELUP", "WHEELDOWN"), then the code's name.
  String GetName() const;
  std::string Name() const;

 private:
  void Parse(std::string_view name);

  int key = NONE;
  int x = 0;
  int y = 0;
  bool shifted = false;
  bool controled = false;
  bool alted = false;
  int button = 1;
  std::string text;
};
