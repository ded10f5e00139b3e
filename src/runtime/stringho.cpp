// The string holder: literals, export and import, the wire form, and the
// edit chains of string changes (diff, application, merge, text). Chains are
// taken apart into flat lists of edits and put together again in loops, so
// their length costs no stack.
#include "runtime/stringho.h"

#include <cstring>
#include <vector>

#include "util/exim.h"

namespace {

const char* const kWarning = "StringHolder - recno not identified";

// One edit of a chain: COPYSTR or DELETESTR of n bytes, INSERTSTR of a text.
struct Edit {
  Change::Type type;
  uint32_t n;
  StdString text;

  uint32_t Length() const { return type == Change::INSERTSTR ? uint32_t(text.size()) : n; }
};

typedef std::vector<Edit, MakeAllocator<Edit, FastMemory<0>::Check<5>>> Edits;

bool IsEdit(Change::Type type) {
  return type == Change::COPYSTR || type == Change::DELETESTR || type == Change::INSERTSTR;
}

Edit EditOf(const Change& node) {
  Edit edit{node.GetType(), node.GetDescendantLength(), StdString()};
  if (edit.type == Change::INSERTSTR) {
    String text = node.GetStr();
    edit.text.assign(text.Str() ? text.Str() : "", text.Length());
    edit.n = 0;
  }
  return edit;
}

// The edits of a chain, and the node that ends it.
const Change* Flatten(const Change& chain, Edits& edits) {
  const Change* node = &chain;
  while (IsEdit(node->GetType())) {
    edits.push_back(EditOf(*node));
    node = node->GetSubchange();
  }
  return node;
}

// A chain of the edits ending with a copy of the given node.
Change Build(const Edits& edits, const Change& end) {
  Change chain(end);
  for (size_t i = edits.size(); i-- > 0;) {
    const Edit& edit = edits[i];
    Change* rest = new Change(static_cast<Change&&>(chain));
    if (edit.type == Change::INSERTSTR) {
      chain = Change(Change::INSERTSTR, String(edit.text.data(), uint32_t(edit.text.size())), rest);
    } else {
      chain = Change(edit.type, edit.n, rest);
    }
  }
  return chain;
}

// Joins adjacent edits of one type; inserted texts only up to the string limit.
void JoinRuns(Edits& edits) {
  Edits joined;
  for (Edit& edit : edits) {
    if (!joined.empty() && joined.back().type == edit.type) {
      Edit& last = joined.back();
      if (edit.type == Change::INSERTSTR) {
        if (last.text.size() + edit.text.size() <= String::MAXSTRINGLENGTH) {
          last.text += edit.text;
          continue;
        }
      } else if (uint64_t(last.n) + edit.n <= 0xFFFFFFFFu) {
        last.n += edit.n;
        continue;
      }
    }
    joined.push_back(static_cast<Edit&&>(edit));
  }
  edits.swap(joined);
}

}  // namespace

// The value.

bool StringHolder_Value::PooledEqual(const Recno_Pooled& pooled) const {
  return pooled.GetStringSize() == value.Length() &&
         std::memcmp(pooled.GetStringContent(), value.Str(), value.Length()) == 0;
}

String StringHolder_Value::ToString() const {
  StdString text = Export::PrepareString(value);
  return String(text.data(), uint32_t(text.size()));
}

StringHolder_Value StringHolder_Value::Reconstruct(char*& end) const {
  String copy = value.ReconstructAt(end);
  StringHolder_Value result(copy);
  copy.Unlock();
  return result;
}

StringHolder_Value StringHolder_Value::Clone(Recno_CloneContext&) const {
  return StringHolder_Value(String(value.Str(), value.Length()));
}

// The evaluator.

StringHolder_Value StringHolder_RunTime::ReadFromCString(const char*& text) const {
  if (*text != '"') AssertFail(ERROR_INTERNAL, "runtime/stringho", 278);
  const char* close = std::strchr(text + 1, '"');
  if (!close) AssertFail(ERROR_INTERNAL, "runtime/stringho", 281);
  Value result(String(text + 1, uint32_t(close - text - 1)));
  text = close + 1;
  return result;
}

void StringHolder_RunTime::Diff(const String& a, const String& b, const Recno_Ref& brecord, Change& out) {
  if (a.Compare(b) == 0) {
    out = Change();
    return;
  }
  uint32_t la = a.Length();
  uint32_t lb = b.Length();
  if (la == 0 || lb == 0) {
    out = Change(Change::REPLACE, brecord);
    return;
  }
  uint32_t m = la < lb ? la : lb;
  uint32_t p = 0;
  while (p < m && a.Str()[p] == b.Str()[p]) p++;
  uint32_t s = 0;
  while (s < m - p && a.Str()[la - 1 - s] == b.Str()[lb - 1 - s]) s++;
  if (p == 0 && s == 0) {
    out = Change(Change::REPLACE, brecord);
    return;
  }
  Edits edits;
  if (p) edits.push_back(Edit{Change::COPYSTR, p, StdString()});
  if (la - p - s) edits.push_back(Edit{Change::DELETESTR, la - p - s, StdString()});
  if (lb - p - s) edits.push_back(Edit{Change::INSERTSTR, 0, StdString(b.Str() + p, lb - p - s)});
  out = Build(edits, Change());
}

bool StringHolder_RunTime::ApplyChange(HolderRunTime_Base& holder, const Change& change, Recno_Ref& value) {
  if (!IsEdit(change.GetType())) return HolderRunTime_Stub::ApplyChange(change, value);
  if (value.IsNull()) {
    WriteWarning("Change::ApplyOn - STR - unexpected null value");
    return false;
  }
  String source = value->GetString();
  const char* bytes = source.Str();
  uint32_t length = source.Length();
  uint32_t k = 0;
  StdString result;
  for (const Change* node = &change;; node = node->GetSubchange()) {
    switch (node->GetType()) {
      case Change::INSERTSTR: {
        String text = node->GetStr();
        result.append(text.Str() ? text.Str() : "", text.Length());
        break;
      }
      case Change::COPYSTR:
      case Change::DELETESTR: {
        uint32_t n = node->GetDescendantLength();
        if (uint64_t(k) + n > length) {
          WriteWarning("Change::ApplyOn - STR - unexpected end of string");
          return false;
        }
        if (node->GetType() == Change::COPYSTR) result.append(bytes + k, n);
        k += n;
        break;
      }
      case Change::COPY:
        result.append(bytes + k, length - k);
        if (result.size() > String::MAXSTRINGLENGTH) {
          WriteWarning("Change::ApplyOn - STR - result too long");
          return false;
        }
        value = holder.CreateString(String(result.data(), uint32_t(result.size())));
        return true;
      default:
        WriteWarning("Change::ApplyOn - STR - combined with non STR");
        return false;
    }
    if (result.size() > String::MAXSTRINGLENGTH) {
      WriteWarning("Change::ApplyOn - STR - result too long");
      return false;
    }
  }
}

bool StringHolder_RunTime::MergeChanges(HolderRunTime_Base& holder, const Change& earlier, Change& later) {
  // A copy or a replacement on either side merges the generic way.
  if (earlier.GetType() <= Change::REPLACE || later.GetType() <= Change::REPLACE)
    return HolderRunTime_Stub::MergeChanges(holder, earlier, later);
  // Both are chains: the later one's edits count bytes of what the earlier
  // one produced, and are carried back onto the earlier one's source.
  Edits f, s, out;
  const Change* fend = Flatten(earlier, f);
  const Change* send = Flatten(later, s);
  size_t gi = 0, ei = 0;  // current edits of f and s
  uint32_t o = 0;         // bytes of f[gi] already used
  const Change* end = nullptr;
  for (;;) {
    if (ei == s.size()) {
      WriteWarning("ApplyOn - STR type expected");
      return false;
    }
    Edit& e = s[ei];
    if (e.type == Change::INSERTSTR) {
      out.push_back(e);
      ei++;
    } else if (gi < f.size() && f[gi].type == Change::DELETESTR) {
      out.push_back(Edit{Change::DELETESTR, f[gi].n - o, StdString()});
      gi++;
      o = 0;
    } else if (gi == f.size()) {
      WriteWarning("ApplyOn - STR other type expected");
      return false;
    } else {
      Edit& g = f[gi];
      uint32_t r = g.Length() - o;
      uint32_t l = e.n;
      // Deleting bytes the earlier change inserted: neither remains; any
      // other overlap is kept.
      if (g.type != Change::INSERTSTR || e.type != Change::DELETESTR) {
        Change::Type t = g.type == Change::INSERTSTR ? Change::INSERTSTR : e.type;
        uint32_t taken = r < l ? r : l;
        Edit made{t, taken, StdString()};
        if (t == Change::INSERTSTR) made = Edit{t, 0, g.text.substr(o, taken)};
        out.push_back(made);
      }
      if (r < l) {
        e.n = l - r;
        gi++;
        o = 0;
      } else {
        ei++;
        o += l;
        if (l == r) {
          gi++;
          o = 0;
        }
      }
    }
    // The earlier change keeps the rest of its source: the later one's rest
    // applies to it as it stands.
    if (gi == f.size() && fend->GetType() == Change::COPY) {
      for (size_t i = ei; i < s.size(); i++) out.push_back(s[i]);
      end = send;
      break;
    }
    // The later change keeps the rest of what the earlier one made.
    if (ei == s.size() && send->GetType() == Change::COPY) {
      for (size_t i = gi; i < f.size(); i++) {
        Edit rest = f[i];
        if (i == gi && o) {
          if (rest.type == Change::INSERTSTR) {
            rest.text.erase(0, o);
          } else {
            rest.n -= o;
          }
        }
        out.push_back(rest);
      }
      end = fend;
      break;
    }
  }
  JoinRuns(out);
  later = Build(out, *end);
  return true;
}

StdString StringHolder_RunTime::ChangeToString(const Change& change) {
  StdString text;
  const Change* node = &change;
  for (; IsEdit(node->GetType()); node = node->GetSubchange()) {
    char number[16];
    switch (node->GetType()) {
      case Change::COPYSTR:
        snprintf(number, sizeof number, "%u", node->GetDescendantLength());
        text += "COPYSTR:";
        text += number;
        text += "/";
        break;
      case Change::DELETESTR:
        snprintf(number, sizeof number, "%u", node->GetDescendantLength());
        text += "DELETESTR:";
        text += number;
        text += "/";
        break;
      default: {
        String inserted = node->GetStr();
        text += "INSERTSTR:(";
        text.append(inserted.Str() ? inserted.Str() : "",
                    inserted.Str() ? strnlen(inserted.Str(), inserted.Length()) : 0);
        text += ")/";
        break;
      }
    }
  }
  text += HolderRunTime_Stub::ChangeToString(*node);
  return text;
}

// The adaptor and the communicator.

HolderRunTime_Communicator* StringHolder_Adaptor::CreateCommunicator() {
  return new StringHolder_Communicator(*this);
}

void StringHolder_Adaptor::ExportRecno(const Recno_Ref& record, Exim_Value& out) {
  out.Append(Exim_BasicValue(record->GetString()));
}

Recno_Ref StringHolder_Adaptor::ImportRecno(Import::Line& line) {
  String text;
  if (!line.GetDelimiter2() || !line.GetString2(text)) return Recno_Ref();
  // An empty last field reads as no string; after its delimiter it is the
  // empty string.
  if (text.IsNull()) text = String("", 0);
  return CreateString(text);
}

Recno_Ref StringHolder_Communicator::ReceiveUncompressedRecno(Readable& in) {
  String s(in);
  if (!in.IsOk()) {
    WriteWarning("%s", kWarning);
    return Recno_Ref();
  }
  return source->CreateString(s);
}

Recno_Pooled StringHolder_Communicator::SendCompressedRecno2(Compressable_Context& context,
                                                             const Recno_Ref& record, Writable& out) {
  record->Write(out);
  String s = record->GetString();
  return Recno_Pooled::CreateString(context.Pool(), s.Str(), s.Length(), record.Hash());
}

Recno_Pooled StringHolder_Communicator::ReceiveCompressedRecno2(Compressable_Context& context, Readable& in) {
  String s(in);
  if (!in.IsOk() || s.IsNull()) {
    WriteWarning("%s", kWarning);
    return Recno_Pooled();
  }
  return Recno_Pooled::CreateString(context.Pool(), s.Str(), s.Length(), 0);
}

// The holder object makes its run-time.
void StringHolder::Run() { new StringHolder_Adaptor(*this); }
