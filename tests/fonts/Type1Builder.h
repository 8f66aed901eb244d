#pragma once
// Writes small Type 1 programs for tests: clear text with unencrypted
// charstrings (lenIV -1), or the usual layout with an eexec-encrypted
// private part and encrypted charstrings, which FreeType also reads.
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/fonts/CffBuilder.h"

namespace fonttest {

// A Type 1 charstring: numbers in the Type 1 encodings (one, two or five
// bytes; Type 1 has no 16-bit form), operators as Op(code) or Op(12, code).
inline Bytes Type1Charstring(std::initializer_list<CsItem> items) {
  Bytes out;
  for (const CsItem& item : items) {
    const int v = item.value;
    if (item.isOp) {
      out.push_back(static_cast<uint8_t>(v));
      if (item.escape >= 0) out.push_back(static_cast<uint8_t>(item.escape));
    } else if (v >= -107 && v <= 107) {
      out.push_back(static_cast<uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      out.push_back(static_cast<uint8_t>(247 + (v - 108) / 256));
      out.push_back(static_cast<uint8_t>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
      out.push_back(static_cast<uint8_t>(251 + (-v - 108) / 256));
      out.push_back(static_cast<uint8_t>((-v - 108) % 256));
    } else {
      out.push_back(255);
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    }
  }
  return out;
}

class Type1Program {
 public:
  std::string lenIV = "-1";
  std::string encoding = "StandardEncoding";
  std::vector<Bytes> subrs;
  std::vector<std::pair<std::string, Bytes>> glyphs;
  std::string extraPrivate;

  // Everything in clear text, charstrings as given.
  Bytes Build() const {
    std::string s = Head() + "/Private 8 dict dup begin\n/lenIV " + lenIV + " def\n" + extraPrivate;
    s += Body(false);
    return Bytes(s.begin(), s.end());
  }

  // The published layout: clear-text head, then "eexec" and the binary
  // encrypted private part with lenIV 4 charstrings, then the trailer.
  Bytes BuildEncrypted() const {
    std::string secret = "dup /Private 8 dict dup begin\n"
                         "/RD{string currentfile exch readstring pop}executeonly def\n"
                         "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n"
                         "/lenIV 4 def\n/password 5839 def\n" + extraPrivate;
    secret += Body(true);
    secret += "readonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
              "mark currentfile closefile\n";
    std::string s = Head() + "currentfile eexec\n";
    // Four lead-in bytes chosen so that the first cipher byte is not a
    // hexadecimal digit: readers then take the section as binary.
    const Bytes plain(secret.begin(), secret.end());
    Bytes cipher;
    for (uint8_t lead = 0;; ++lead) {
      cipher = Encrypt(Bytes{lead, lead, lead, lead}, plain, 55665);
      if (!std::isxdigit(cipher[0]) && !std::isspace(cipher[0])) break;
    }
    s.append(cipher.begin(), cipher.end());
    s += "\n";
    for (int i = 0; i < 8; ++i) s += std::string(64, '0') + "\n";
    s += "cleartomark\n";
    return Bytes(s.begin(), s.end());
  }

  // The published Type 1 encryption of `lead` then `plain` with key `r`.
  static Bytes Encrypt(const Bytes& lead, const Bytes& plain, uint16_t r) {
    Bytes out;
    auto put = [&](uint8_t p) {
      const uint8_t c = static_cast<uint8_t>(p ^ (r >> 8));
      r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
      out.push_back(c);
    };
    for (const uint8_t b : lead) put(b);
    for (const uint8_t b : plain) put(b);
    return out;
  }

 private:
  std::string Head() const {
    return "%!FontType1-1.0: Test 001.000\n12 dict begin\n/FontName /Test def\n/FontType 1 def\n"
           "/PaintType 0 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
           "/FontBBox {0 -200 1000 900} readonly def\n/Encoding " + encoding + " def\n";
  }

  static std::string Entry(const std::string& head, const Bytes& charstring, const std::string& tail,
                           bool encrypt) {
    const Bytes data = encrypt ? Encrypt(Bytes{0, 0, 0, 0}, charstring, 4330) : charstring;
    return head + " " + std::to_string(data.size()) + " RD " + std::string(data.begin(), data.end()) +
           " " + tail + "\n";
  }

  std::string Body(bool encrypt) const {
    std::string s = "/Subrs " + std::to_string(subrs.size()) + " array\n";
    for (size_t i = 0; i < subrs.size(); ++i) s += Entry("dup " + std::to_string(i), subrs[i], "NP", encrypt);
    s += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const auto& [name, cs] : glyphs) s += Entry("/" + name, cs, "ND", encrypt);
    s += "end\nend\n";
    return s;
  }
};

}  // namespace fonttest
