/*
 * Converts a settings tree to and from XML and reads and writes it as a file. Writing builds a
 * Xerces DOM recursively from the tree and serialises it to UTF-8; reading parses with a
 * restricted parser and rebuilds the nodes element by element. Between memory and scrambled files,
 * text travels as a byte image: UTF-8 bytes packed two per 16-bit unit, low byte first. Every XML
 * operation opens its own XercesSession before touching the library, and each Xerces object is
 * released while that session is still open. Children sit in a multimap keyed by name, so lookups
 * and selections work on key ranges.
 */
#include "settings/TarnTree.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/DebugTrace.h"
#include "platform/AtomicWrite.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"
#include "settings/TarnScrambler.h"
#include "settings/XercesSession.h"

// Every failure is traced as a pair: where (information level), then what.
#define TARN_TRACE(level, ...)                                                    \
  do {                                                                            \
    ::mirolvanta::DebugTrace(0, "__FILE__='%s',__LINE__=%d", __FILE__, __LINE__); \
    ::mirolvanta::DebugTrace(level, __VA_ARGS__);                                 \
  } while (false)

namespace mirolvanta {

using namespace xercesc;

namespace {

constexpr int kTraceError = 2;
constexpr int kTraceWarning = 1;
constexpr XMLSize_t kInitialBufferCapacity = 1023;
constexpr XMLSize_t kEntityExpansionLimit = 1000;
const char16_t kFeatures[] = u"XML 1.0";

// An empty optional when the text cannot be converted; callers then return null or false without a
// trace.
std::optional<std::u16string> wide(const std::string& text) { return platform::utf8ToUtf16(text); }
// The pointer lives only as long as `text`, so each caller keeps its optional alive across the
// Xerces call; the cast relies on XMLCh being 16-bit, which XercesSession.cpp asserts.
const XMLCh* X(const std::u16string& text) { return reinterpret_cast<const XMLCh*>(text.c_str()); }

// Builds the DOM element of a node and its subtree; null on failure.
DOMElement* buildElement(const TarnTree& node, DOMDocument* doc) {
  const auto name = wide(node.m_strName);
  // An empty or unconvertible name yields null with no trace, so a tree without a root name ends
  // as BuildFailed.
  if (!name || name->empty()) return nullptr;
  DOMElement* element = nullptr;
  try {
    element = doc->createElement(X(*name));
  } catch (const DOMException&) {
    element = nullptr;  // an invalid element name, such as one with a comma
  }
  if (element == nullptr) {
    TARN_TRACE(kTraceError, "pXMLDoc->createElement(bstrName, &pElement) error{m_strName='%s'}",
               node.m_strName.c_str());
    return nullptr;
  }
  for (const auto& [key, value] : node.m_mapAttributes) {
    const auto wideKey = wide(key);
    const auto wideValue = wide(value);
    // One unconvertible attribute fails the whole subtree; elements already created belong to the
    // document and go with its release.
    if (!wideKey || !wideValue) return nullptr;
    element->setAttribute(X(*wideKey), X(*wideValue));
  }
  if (!node.m_strValue.empty()) {
    const auto text = wide(node.m_strValue);
    if (!text) return nullptr;
    if (element->appendChild(doc->createTextNode(X(*text))) == nullptr) {
      TARN_TRACE(kTraceError, "pElement->appendChild( pElementItem, &pNode)");
      return nullptr;
    }
  }
  // Children come in _OrderIndex order when every child has one, so the file records that order: b
  // with index 1 and a with index 2 are written as b then a, while without indices the multimap
  // writes a before b.
  std::vector<TarnTree*> children;
  node.GetChildren(children, "", false);
  for (const TarnTree* child : children) {
    DOMElement* childElement = buildElement(*child, doc);
    if (childElement == nullptr || element->appendChild(childElement) == nullptr) {
      TARN_TRACE(kTraceError, "pElement->appendChild( pElementItem, &pNode)");
      return nullptr;
    }
  }
  return element;
}

// Lets ToXML and ToXMLFile trace the same failures with their own messages.
enum class Outcome { Ok, InitFailed, NoImplementation, BuildFailed, Exception };

// Serialises a tree to UTF-8 bytes: XML declaration, no indentation.
Outcome serialise(const TarnTree& tree, std::string& bytes, std::string& initError) {
  // Declared first so it is destroyed last, after the document, serializer and output below have
  // been released.
  xml::XercesSession session;
  if (!session.ok()) {
    initError = session.error();
    return Outcome::InitFailed;
  }
  DOMImplementation* implementation =
      DOMImplementationRegistry::getDOMImplementation(reinterpret_cast<const XMLCh*>(kFeatures));
  if (implementation == nullptr) return Outcome::NoImplementation;
  try {
    xml::Released<DOMDocument> doc(implementation->createDocument());
    DOMElement* root = buildElement(tree, doc.get());
    if (root == nullptr || doc->appendChild(root) == nullptr) return Outcome::BuildFailed;
    MemBufFormatTarget target(kInitialBufferCapacity);
    xml::Released<DOMLSSerializer> serializer(implementation->createLSSerializer());
    xml::Released<DOMLSOutput> output(implementation->createLSOutput());
    // The XML declaration and the bytes both come out as UTF-8.
    output->setEncoding(reinterpret_cast<const XMLCh*>(u"UTF-8"));
    output->setByteStream(&target);
    // A false return is a serializer error and is reported like a thrown exception.
    if (!serializer->write(doc.get(), output.get())) return Outcome::Exception;
    // Copies the bytes out before the target goes out of scope at the end of the try block.
    bytes.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
  } catch (...) {
    return Outcome::Exception;
  }
  return Outcome::Ok;
}

// Clears `node` and fills it from `element`: name, attributes, then child elements and text.
// Returns false for an element with no child nodes at all, after its name and attributes are set;
// at the root this fails the load, while for nested elements the result is ignored, so <b x="1"/>
// still becomes a child b with attribute x.
bool readElement(TarnTree& node, const DOMElement* element) {
  node.Clear();
  node.m_strName = xml::toUtf8(element->getTagName());
  DOMNamedNodeMap* attributes = element->getAttributes();
  if (attributes == nullptr) {
    TARN_TRACE(kTraceError, "pElement->get_attributes(&pNodeMap)");
    return false;
  }
  for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
    node.SetAttribute(xml::toUtf8(attributes->item(i)->getNodeName()),
                      xml::toUtf8(attributes->item(i)->getNodeValue()));
  }
  const DOMNode* child = element->getFirstChild();
  if (child == nullptr) {
    TARN_TRACE(kTraceError, "pElement->getFirstChild()");
    return false;
  }
  for (; child != nullptr; child = child->getNextSibling()) {
    switch (child->getNodeType()) {
      case DOMNode::ELEMENT_NODE: {
        TarnTree read;
        readElement(read, static_cast<const DOMElement*>(child));  // partial content still counts
        const std::string name = read.m_strName;
        *node.AddChild(name, TarnTree()) = std::move(read);
        break;
      }
      // Each text child overwrites the value, so the last one wins: in an indented file the
      // whitespace after an element's last child element becomes its value.
      case DOMNode::TEXT_NODE: node.m_strValue = xml::toUtf8(child->getNodeValue()); break;
      default:
        // Other node types, comments among them, are skipped with a warning-level trace.
        TARN_TRACE(kTraceWarning, "对于XML的节点，目前仅支持NODE_TEXT、NODE_ELEMENT！{enuType=%d}",
                   static_cast<int>(child->getNodeType()));
        break;
    }
  }
  return true;
}

// Stops the parse at the first error or fatal error; warnings pass.
class StopOnError : public DOMErrorHandler {
 public:
  // Returning false asks the parser to stop; `failed` is read after parse() because the returned
  // document alone does not show that the parse stopped.
  bool handleError(const DOMError& error) override {
    if (error.getSeverity() == DOMError::DOM_SEVERITY_WARNING) return true;
    failed = true;
    return false;
  }
  bool failed = false;
};

// Parses one input into `tree` and says how it went. Settings files come from outside:
// no external DTD or entity is ever loaded, and entity expansion is bounded.
void parseInto(TarnTree& tree, DOMImplementation* implementation, DOMLSInput* input, TarnLoadResult& result) {
  // Sets `result` on every path, thrown exceptions included; after a failure inside readElement,
  // `tree` may hold partial content.
  try {
    xml::Released<DOMLSParser> parser(implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr));
    // Handed to the parser by pointer, so it must stay alive until parse() returns.
    SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    DOMConfiguration* config = parser->getDomConfig();
    // With namespaces off, a prefixed tag such as p:name keeps its whole text, colon included, as
    // the node name.
    config->setParameter(XMLUni::fgDOMNamespaces, false);
    config->setParameter(XMLUni::fgXercesSchema, false);
    config->setParameter(XMLUni::fgXercesSchemaFullChecking, false);
    config->setParameter(XMLUni::fgDOMValidate, false);
    // Checked first because setting an unsupported parameter throws, which here would turn into a
    // parse failure.
    if (config->canSetParameter(XMLUni::fgDOMDatatypeNormalization, true))
      config->setParameter(XMLUni::fgDOMDatatypeNormalization, true);
    // External DTDs and entities are not fetched; only the given input is read.
    config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
    config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config->setParameter(XMLUni::fgXercesSecurityManager, &security);
    StopOnError errors;
    config->setParameter(XMLUni::fgDOMErrorHandler, &errors);

    // The document is freed when the parser is released, so readElement copies everything into
    // `tree` inside this scope.
    DOMDocument* doc = parser->parse(input);  // owned by the parser
    // Checked before the document, since a stopped parse may still return one.
    if (errors.failed) {
      result = {kTarnLoadError, kTarnLoadFailureCode, "ParseDocument failed."};
    } else if (doc == nullptr || doc->getDocumentElement() == nullptr) {
      result = {kTarnLoadError, kTarnLoadFailureCode, "NULL == doc->getDocumentElement() Error)"};
    } else if (!readElement(tree, doc->getDocumentElement())) {
      result = {kTarnLoadError, kTarnLoadFailureCode, "_FromXML(pElementRoot,pXMLDoc) == false"};
    } else {
      result = {0, 0, ""};
    }
  } catch (...) {
    result = {kTarnLoadError, kTarnLoadFailureCode, "ParseDocument failed."};
  }
}

// The DOM implementation of a started session; null (traced) when there is none.
DOMImplementation* implementationFor(const xml::XercesSession& session) {
  if (!session.ok()) {
    TARN_TRACE(kTraceError, "%s", session.error().c_str());
    return nullptr;
  }
  DOMImplementation* implementation =
      DOMImplementationRegistry::getDOMImplementation(reinterpret_cast<const XMLCh*>(kFeatures));
  if (implementation == nullptr) TARN_TRACE(kTraceError, "%s", "Requested implementation is not supported");
  return implementation;
}

// Examples: " 12abc" gives 12, "-3" gives -3, and "x" gives 0 while still counting as present;
// values beyond long long saturate at its limits.
long long orderIndexOf(const TarnTree& child, bool& present) {
  std::string value;
  present = child.GetAttribute(value, "_OrderIndex", false);
  // Leading white space, an optional sign, digits up to the first other character.
  return present ? std::strtoll(value.c_str(), nullptr, 10) : 0;
}

}  // namespace

TarnTree::TarnTree() = default;
TarnTree::TarnTree(std::string name) : m_strName(std::move(name)) {}
TarnTree::~TarnTree() = default;
TarnTree::TarnTree(TarnTree&&) noexcept = default;
TarnTree& TarnTree::operator=(TarnTree&&) noexcept = default;

// Deep copy: each child is copied through this constructor in turn; a null child container stays
// null.
TarnTree::TarnTree(const TarnTree& other)
    : m_strName(other.m_strName),
      m_mapAttributes(other.m_mapAttributes),
      m_pChildren(other.m_pChildren ? std::make_unique<Children>(*other.m_pChildren) : nullptr),
      m_strValue(other.m_strValue) {}

// Copying into a temporary and moving it in leaves *this unchanged if the copy throws.
TarnTree& TarnTree::operator=(const TarnTree& other) {
  if (this != &other) {
    TarnTree copy(other);
    *this = std::move(copy);
  }
  return *this;
}

bool TarnTree::Clear() {
  m_strName.clear();
  m_strValue.clear();
  m_mapAttributes.clear();
  // Pointers to former children are no longer valid after this.
  if (m_pChildren) m_pChildren->clear();  // the container survives, emptied
  return true;
}

// Exact, case-sensitive lookup in an ordered map.
bool TarnTree::GetAttribute(std::string& out, const std::string& name, bool log) const {
  const auto it = m_mapAttributes.find(name);
  if (it == m_mapAttributes.end()) {
    if (log)
      TARN_TRACE(kTraceError, "属性未找到 (NULL == pstr){pstr=%8p,pchAttrName='%s'}", static_cast<const void*>(nullptr),
                 name.c_str());
    return false;
  }
  out = it->second;
  return true;
}

bool TarnTree::SetAttribute(const std::string& name, const std::string& value) {
  // Inserts or overwrites; always true.
  m_mapAttributes[name] = value;
  return true;
}

void TarnTree::RemoveAttribute(const std::string& name) {
  if (name.empty()) m_mapAttributes.clear();
  else m_mapAttributes.erase(name);
}

// The container is created on first use. The copy's name is overwritten with the key, so
// AddChild("b", TarnTree("a")) gives a child named b; the returned pointer stays valid as later
// children are added, since multimap elements do not move.
TarnTree* TarnTree::AddChild(const std::string& name, const TarnTree& tree) {
  if (!m_pChildren) m_pChildren = std::make_unique<Children>();
  // A multimap inserts behind the elements with an equal key.
  auto it = m_pChildren->emplace(name, tree);
  it->second.m_strName = name;
  return &it->second;
}

// Always returns true; a miss shows as a null `out`. lower_bound lands on the first of equal keys,
// which is the earliest added. With an empty name, begin() gives the smallest name, not the first
// added: after adding b then a, it returns a.
bool TarnTree::GetChild(TarnTree*& out, const std::string& name) const {
  out = nullptr;
  if (!m_pChildren || m_pChildren->empty()) return true;
  const auto it = name.empty() ? m_pChildren->begin() : m_pChildren->lower_bound(name);
  if (it != m_pChildren->end() && (name.empty() || it->first == name)) out = &it->second;
  return true;
}

// `out` is cleared first. Selection follows multimap order: names ascending, insertion order
// within a name.
bool TarnTree::GetChildren(std::vector<TarnTree*>& out, const std::string& name, bool noSort) const {
  out.clear();
  if (!m_pChildren) return true;
  if (name.empty()) {
    for (auto& [key, child] : *m_pChildren) out.push_back(&child);
  } else {
    const auto [first, last] = m_pChildren->equal_range(name);
    for (auto it = first; it != last; ++it) out.push_back(&it->second);
  }
  if (noSort) return true;
  std::vector<std::pair<long long, TarnTree*>> keyed;
  for (TarnTree* child : out) {
    bool present = false;
    const long long index = orderIndexOf(*child, present);
    if (!present) return true;  // one child without it: container order for all
    keyed.emplace_back(index, child);
  }
  // Stable, so equal indices keep container order: a(5), b(2), c(5) come out as b, a, c.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return true;
}

// Empty components are dropped: "/a//b/" with "/" gives {"a", "b"}; an empty path gives an empty
// vector and true; an empty separator set leaves the whole path as one component.
bool TarnTree::ToVector(std::vector<std::string>& vectPath, const char* pchPath, const char* pchSeparator) {
  vectPath.clear();
  if (pchPath == nullptr || pchSeparator == nullptr) return false;
  const std::string path = pchPath;
  const std::string separators = pchSeparator;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t begin = path.find_first_not_of(separators, at);
    if (begin == std::string::npos) break;
    const std::size_t end = path.find_first_of(separators, begin);
    vectPath.push_back(path.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    at = end == std::string::npos ? path.size() : end;
  }
  return true;
}

// A null path or separator gives false with `out` null; otherwise the result of the vector form.
bool TarnTree::FindByPath(TarnTree*& out, const char* pchPath, const char* pchSeparator) {
  std::vector<std::string> vectPath;
  if (!ToVector(vectPath, pchPath, pchSeparator)) {
    TARN_TRACE(kTraceError, "ToVector(vectPath,pchPath,pchSeparator) == false{}");
    out = nullptr;
    return false;
  }
  return FindByPath(out, vectPath);
}

// Each step takes the earliest-added child of that name. A miss still returns true with `out`
// null; an empty vector returns this node.
bool TarnTree::FindByPath(TarnTree*& out, const std::vector<std::string>& vectPath) {
  TarnTree* node = this;
  for (const auto& component : vectPath) {
    TarnTree* child = nullptr;
    node->GetChild(child, component);
    if (child == nullptr) {
      out = nullptr;
      return true;
    }
    node = child;
  }
  out = node;
  return true;
}

// Each unit becomes its low byte then its high byte; a unit with '<' in the low byte and '?' in
// the high byte gives "<?".
std::string TarnTree::ByteImage(const std::u16string& strXml) {
  std::string bytes;
  bytes.reserve(strXml.size() * 2);
  for (const char16_t unit : strXml) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Pairs bytes low byte first; an odd count leaves the last unit's high byte zero, so "abc" gives
// two units, 'a'|'b'<<8 and 'c'. ByteImage of that result is "abc" plus one zero byte, which
// FromXML removes.
std::u16string TarnTree::FromByteImage(const std::string& bytes) {
  std::u16string units((bytes.size() + 1) / 2, u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    units[i / 2] = static_cast<char16_t>(units[i / 2] | (i % 2 == 0 ? byte : static_cast<char16_t>(byte << 8)));
  }
  return units;
}

// Serialises to UTF-8 and packs the bytes with FromByteImage; each failure is traced here except
// BuildFailed, which is traced inside buildElement where at all.
bool TarnTree::ToXML(std::u16string& strXml) const {
  std::string bytes, initError;
  switch (serialise(*this, bytes, initError)) {
    case Outcome::Ok: strXml = FromByteImage(bytes); return true;
    case Outcome::InitFailed: TARN_TRACE(kTraceError, "%s", initError.c_str()); return false;
    case Outcome::NoImplementation:
      TARN_TRACE(kTraceError, "%s", "Requested implementation is not supported");
      return false;
    case Outcome::BuildFailed: return false;
    case Outcome::Exception: TARN_TRACE(kTraceError, "%s", "ToXML(wstring & strXml) failed"); return false;
  }
  return false;
}

// Clears first, then parses the unpacked bytes from memory; returns true even when the parse
// fails, leaving the verdict in `result`.
bool TarnTree::FromXML(TarnLoadResult& result, const std::u16string& strXml) {
  Clear();
  xml::XercesSession session;
  DOMImplementation* implementation = implementationFor(session);
  if (implementation == nullptr) return false;
  std::string bytes = ByteImage(strXml);
  // An odd-length document travels with one zero byte behind it; the parser must not see it.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  // The buffer is not adopted, so `bytes` must outlive the parse, which it does because parseInto
  // returns before this scope ends.
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "fakeid", false);
  // false: the wrapper does not delete the stack-allocated source.
  Wrapper4InputSource input(&source, false);
  parseInto(*this, implementation, &input, result);
  return true;
}

// A non-null key writes the byte image, so an odd-length document leaves one zero byte at the end
// of the file; a null key writes the serialiser's UTF-8 directly. Both paths end in one atomic
// write.
bool TarnTree::ToXMLFile(const char* pchFileName, const char* pchEncryptKey) const {
  // errno is cleared last on every path that fails before writing: the traces may
  // change it (standard error's first write asks whether it is a terminal).
  const auto notWritten = [] {
    errno = 0;
    return false;
  };
  if (pchFileName == nullptr) return notWritten();
  std::string bytes;
  if (pchEncryptKey != nullptr) {
    std::u16string strXml;
    if (!ToXML(strXml)) {
      TARN_TRACE(kTraceError, "ToXML(strXml) == false{}");
      return notWritten();
    }
    bytes = ByteImage(strXml);
    if (*pchEncryptKey != '\0' && bytes.size() <= static_cast<std::size_t>(INT_MAX))
      TarnScrambler(pchEncryptKey, kTarnScramblerBlockSize)
          .Scramble(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
  } else {
    std::string initError;
    switch (serialise(*this, bytes, initError)) {
      case Outcome::Ok: break;
      case Outcome::InitFailed: TARN_TRACE(kTraceError, "%s", initError.c_str()); return notWritten();
      case Outcome::NoImplementation:
        TARN_TRACE(kTraceError, "%s", "Requested implementation is not supported");
        return notWritten();
      case Outcome::BuildFailed: return notWritten();
      case Outcome::Exception:
        TARN_TRACE(kTraceError, "%s", "ToXMLFile(const char * pchFileName,const char * pchEncryptKey) failed");
        return notWritten();
    }
  }
  // New files get mode 0600; on failure errno carries the writer's error code.
  if (const Status written = platform::writeFileAtomically(pchFileName, bytes, 0600); !written) {
    const int error = written.failure().error;
    TARN_TRACE(kTraceError, "::CreateFile Failed!{pchFileName='%s',::GetLastError()=%d}", pchFileName, error);
    errno = error;
    return false;
  }
  return true;
}

// A null key lets the parser read the file itself and clears the tree first; a non-null key reads
// the raw bytes, unscrambles them when the key is not empty, unpacks them and hands them to
// FromXML. On that second path an unreadable file leaves the tree's content as it was.
bool TarnTree::FromXMLFile(const char* pchFileName, const char* pchEncryptKey) {
  if (pchFileName == nullptr) return false;
  if (pchEncryptKey == nullptr) {
    Clear();
    xml::XercesSession session;
    DOMImplementation* implementation = implementationFor(session);
    if (implementation == nullptr) return false;
    TarnLoadResult result;
    try {
      const auto path = wide(pchFileName);
      if (!path) return false;
      LocalFileInputSource source(X(*path));
      Wrapper4InputSource input(&source, false);
      parseInto(*this, implementation, &input, result);
    } catch (...) {
      result = {kTarnLoadError, kTarnLoadFailureCode, "ParseDocument failed."};
    }
    // A thrown exception and a failed parse both give false; the parse message is not traced on
    // this path.
    return result.level == 0;
  }

  // O_NONBLOCK keeps the open from waiting on a FIFO; the S_ISREG check then refuses anything but
  // a regular file.
  platform::UniqueFd fd(::open(pchFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st = {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // With the descriptor open, a failed fstat and a non-regular file are both reported as EINVAL.
    const int error = fd ? EINVAL : errno;
    TARN_TRACE(kTraceError, "::CreateFile Failed!{pchFileName='%s',::GetLastError()=%d}", pchFileName, error);
    return false;
  }
  // The file size plus two zero bytes, so a zero unit always ends the text.
  std::string buffer(static_cast<std::size_t>(st.st_size) + 2, '\0');
  // Reads at most the size fstat saw; `got` may be smaller if the file shrank, and the zero
  // padding then ends the text earlier.
  const ssize_t got = platform::readFully(
      fd.get(), std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), static_cast<std::size_t>(st.st_size)));
  if (got < 0) {
    TARN_TRACE(kTraceError, "::CreateFile Failed!{pchFileName='%s',::GetLastError()=%d}", pchFileName, errno);
    return false;
  }
  // Closes the file before the parse.
  fd.reset();
  // Only the bytes read are unscrambled, matching the length Scramble was given when the key path
  // above wrote the file.
  if (*pchEncryptKey != '\0' && got <= INT_MAX)
    TarnScrambler(pchEncryptKey, kTarnScramblerBlockSize)
        .Unscramble(reinterpret_cast<std::uint8_t*>(buffer.data()), static_cast<int>(got));
  std::u16string units = FromByteImage(buffer);
  // Cuts at the first zero unit. A 5-byte file becomes 7 bytes and 4 units: the third holds the
  // last byte and a zero, the fourth is zero, so 3 units remain and FromXML strips the trailing
  // zero byte.
  units.resize(std::char_traits<char16_t>::length(units.c_str()));

  TarnLoadResult result;
  if (!FromXML(result, units)) return false;
  // Failures inside the parse are traced here with their message.
  if (result.level != 0) TARN_TRACE(kTraceError, "%s\n", result.message.c_str());
  return result.level == 0;
}

}  // namespace mirolvanta
