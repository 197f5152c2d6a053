#pragma once
// The program's hierarchical key/value store: a tree of named nodes, each with string
// attributes and a text value, that converts itself to and from XML (Xerces-C) and can
// write itself to a file scrambled by TarnScrambler.
//
// All strings are the program's narrow encoding, UTF-8; XML text is UTF-8 too. Every
// failure is reported through the diagnostic trace as a pair: the source position at
// the information level, then the message.
//
// A tree is used by one thread at a time. Pointers handed out (to a child) stay valid
// until that part of the tree changes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mirolvanta {

struct TarnLoadResult {
  std::int32_t level = 0;  // 0 success, 2 error
  std::int32_t code = 0;   // 0 success, 5000 failure
  std::string message;
};

inline constexpr std::int32_t kTarnLoadError = 2;
inline constexpr std::int32_t kTarnLoadFailureCode = 5000;
inline constexpr int kTarnScramblerBlockSize = 1024;  // words: 4096 bytes

class TarnTree {
 public:
  using Children = std::multimap<std::string, TarnTree>;

  TarnTree();
  explicit TarnTree(std::string name);
  TarnTree(const TarnTree& other);
  TarnTree& operator=(const TarnTree& other);
  TarnTree(TarnTree&& other) noexcept;
  TarnTree& operator=(TarnTree&& other) noexcept;
  ~TarnTree();

  bool Clear();

  // Copies the attribute into `out`; false when absent (`out` untouched), with the
  // missing-attribute trace when `log` is set.
  bool GetAttribute(std::string& out, const std::string& name, bool log) const;
  bool SetAttribute(const std::string& name, const std::string& value);
  // An empty name removes every attribute.
  void RemoveAttribute(const std::string& name);

  // Adds a deep copy of `tree` named `name`, behind existing children of that name.
  TarnTree* AddChild(const std::string& name, const TarnTree& tree);
  // The earliest-added child of that name; an empty name gives the first child.
  bool GetChild(TarnTree*& out, const std::string& name) const;
  // The selected children (all for an empty name); ordered by "_OrderIndex" unless
  // `noSort` is set or some selected child lacks it, else by name then insertion.
  bool GetChildren(std::vector<TarnTree*>& out, const std::string& name, bool noSort) const;

  // Splits `pchPath` at runs of any character of `pchSeparator`; false for a null one.
  static bool ToVector(std::vector<std::string>& vectPath, const char* pchPath, const char* pchSeparator);
  bool FindByPath(TarnTree*& out, const char* pchPath, const char* pchSeparator);
  bool FindByPath(TarnTree*& out, const std::vector<std::string>& vectPath);

  // XML text as 16-bit units carrying the UTF-8 bytes two by two (low byte first); an
  // odd byte count ends in a unit holding the last byte and a zero.
  bool ToXML(std::u16string& strXml) const;
  // Always clears the tree first; the outcome goes to `result`. False only when the
  // XML library could not be used at all.
  bool FromXML(TarnLoadResult& result, const std::u16string& strXml);

  // With a pass phrase (empty: plain bytes) the document's byte image is written,
  // scrambled when the phrase is not empty; with none (null) the XML writer writes the
  // file itself. The file is replaced atomically; an existing one keeps its mode.
  // False leaves the file as it was, with errno saying why it could not be written, or
  // 0 when the tree itself could not be turned into a document (no root name, say).
  bool ToXMLFile(const char* pchFileName, const char* pchEncryptKey) const;
  bool FromXMLFile(const char* pchFileName, const char* pchEncryptKey);

  // The byte image of a ToXML text, and back.
  static std::string ByteImage(const std::u16string& strXml);
  static std::u16string FromByteImage(const std::string& bytes);

  std::string m_strName;
  std::map<std::string, std::string> m_mapAttributes;
  std::unique_ptr<Children> m_pChildren;
  std::string m_strValue;
};

}  // namespace mirolvanta
