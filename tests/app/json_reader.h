/*
 * Parses one complete JSON text by recursive descent into a tree of JsonValue nodes. parse()
 * resets the position and calls value(), which looks at the first non-blank character and takes
 * the object, array, string, literal or number branch; objects and arrays call value() again one
 * level deeper for each member or item. After the top value only whitespace may remain. The reader
 * holds a reference to the text, so that string must outlive every parse() call.
 */
#pragma once
// A small strict JSON reader for checking Skelvar2's --json output: objects,
// arrays, strings (with \" \\ \/ \b \f \n \r \t and \u00XX escapes), numbers,
// true, false and null. Any syntax error makes parse() return false.
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Skelvar2::testing {

struct JsonValue {
  // Every field exists for every kind; the defaults make a default-built value read as null,
  // false, 0 and empty text.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // String; for Number the digits as written
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // Lookup never throws: an absent key, or a value that is not an object, yields one shared static
  // null value, so chains such as json["settings"]["quality"] give Null, false, 0 or "" instead of
  // failing.
  const JsonValue& operator[](const std::string& key) const {
    static const JsonValue missing;
    const auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
  // Unlike key lookup, an index past the end throws std::out_of_range through at().
  const JsonValue& operator[](std::size_t i) const { return items.at(i); }
  bool has(const std::string& key) const { return members.count(key) != 0; }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  // `out` should be a fresh value, since objects and arrays add to its existing members and items.
  // A valid value followed by anything but whitespace, as in "{} x", still returns false.
  bool parse(JsonValue& out) {
    pos_ = 0;
    if (!value(out, 0)) return false;
    space();
    return pos_ == s_.size();
  }

 private:
  // Only the four JSON whitespace characters are skipped; any other character stops here and is
  // then judged by the caller.
  void space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
      ++pos_;
  }
  // compare() clamps the length at the end of the text, so a cut-off "tru" simply fails; pos_
  // moves only on a full match.
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }
  // Appends to `out`. Raw control characters below 0x20 fail, as JSON requires, and text that ends
  // before a closing quote also fails.
  bool string(std::string& out) {
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      const char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (pos_ + 4 > s_.size()) return false;
          const unsigned long code = std::strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16);
          if (code > 0x7F) return false;  // enough for this program's output
          out += static_cast<char>(code);
          pos_ += 4;
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // Scans greedily over digits, '.', 'e', 'E', '+' and '-', then lets strtod judge the run: it
  // passes only if strtod consumes all of it, so "-1.5e3" gives -1500 while "1-2" fails. `text`
  // keeps the digits as written.
  bool number(JsonValue& out) {
    const std::size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    while (pos_ < s_.size() &&
           (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
            s_[pos_] == 'e' || s_[pos_] == 'E' || s_[pos_] == '+' || s_[pos_] == '-'))
      ++pos_;
    out.text = s_.substr(start, pos_ - start);
    char* end = nullptr;
    out.number = std::strtod(out.text.c_str(), &end);
    out.kind = JsonValue::Number;
    return !out.text.empty() && end == out.text.c_str() + out.text.size();
  }
  bool value(JsonValue& out, int depth) {
    // Nesting deeper than 64 containers is refused instead of recursing further.
    if (depth > 64) return false;
    space();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') {
      ++pos_;
      out.kind = JsonValue::Object;
      space();
      if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
      while (true) {
        space();
        std::string key;
        if (!string(key)) return false;
        space();
        if (pos_ >= s_.size() || s_[pos_++] != ':') return false;
        // Duplicate keys fail; the count check runs before operator[] would create the member.
        if (out.members.count(key) || !value(out.members[key], depth + 1)) return false;
        space();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (s_[pos_] == '}') return ++pos_, true;
        return false;
      }
    }
    if (c == '[') {
      ++pos_;
      out.kind = JsonValue::Array;
      space();
      if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
      while (true) {
        // The item is appended before it is parsed, so a failure leaves a partly filled entry
        // behind, but parse() then returns false anyway.
        out.items.emplace_back();
        if (!value(out.items.back(), depth + 1)) return false;
        space();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == ',') {
          ++pos_;
          continue;
        }
        if (s_[pos_] == ']') return ++pos_, true;
        return false;
      }
    }
    if (c == '"') {
      out.kind = JsonValue::String;
      return string(out.text);
    }
    if (literal("true")) {
      out.kind = JsonValue::Bool;
      out.boolean = true;
      return true;
    }
    if (literal("false")) {
      out.kind = JsonValue::Bool;
      return true;
    }
    if (literal("null")) {
      out.kind = JsonValue::Null;
      return true;
    }
    // Anything that is not a container, a string or one of the three literals ends up here; a
    // stray character gives an empty run, and that fails.
    return number(out);
  }

  // Because this is a reference, a reader built from a temporary, as in
  // JsonReader(readFile(path)).parse(json), is valid only within that one full expression.
  const std::string& s_;
  std::size_t pos_ = 0;
};

}  // namespace Skelvar2::testing
