/*
 * Exercises TarnTree: splitting and following comma paths, attributes and deep copies, child order
 * with duplicates and the _OrderIndex sort, XML writing and reading with their failure outcomes
 * and traces, and files written plain, scrambled with TarnScrambler or through the XML writer.
 * Trees are turned to text through ToXML and ByteImage and read back through FromByteImage and
 * FromXML, so most checks compare whole serialised documents.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "settings/TarnScrambler.h"
#include "settings/TarnTree.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>)";

std::string xmlOf(const TarnTree& tree) {
  std::u16string text;
  EXPECT_TRUE(tree.ToXML(text));
  std::string bytes = TarnTree::ByteImage(text);
  // ByteImage pads an odd-length document with one zero byte; dropping it lets tests compare the
  // text alone.
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

TarnLoadResult load(TarnTree& tree, const std::string& xml) {
  TarnLoadResult result;
  // FromXML returns true even for a document it cannot use; the failure lives in the result's
  // level, code and message, so callers check those.
  EXPECT_TRUE(tree.FromXML(result, TarnTree::FromByteImage(xml)));
  return result;
}

// With noSort false the children come in _OrderIndex order; each is shown as name, or name=value
// when it holds text.
std::vector<std::string> childNames(const TarnTree& tree, bool noSort = false) {
  std::vector<TarnTree*> children;
  tree.GetChildren(children, "", noSort);
  std::vector<std::string> names;
  for (const auto* child : children)
    names.push_back(child->m_strName + (child->m_strValue.empty() ? "" : "=" + child->m_strValue));
  return names;
}

}  // namespace

TEST(TarnTree, PathsSplitAtRunsOfSeparators) {
  // The stale entry shows that ToVector replaces the vector's contents instead of appending.
  std::vector<std::string> parts{"stale"};
  // Leading, trailing and repeated separators yield no empty parts.
  EXPECT_TRUE(TarnTree::ToVector(parts, "a,,b,", ","));
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(TarnTree::ToVector(parts, ",a", ","));
  EXPECT_EQ(parts, (std::vector<std::string>{"a"}));
  // Each character of the separator string splits on its own.
  EXPECT_TRUE(TarnTree::ToVector(parts, "x/y.z", "/."));
  EXPECT_EQ(parts, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(TarnTree::ToVector(parts, "", ","));
  EXPECT_TRUE(parts.empty());
  // A null path or a null separator is the only failure; an empty path succeeds with no parts.
  EXPECT_FALSE(TarnTree::ToVector(parts, nullptr, ","));
  EXPECT_FALSE(TarnTree::ToVector(parts, "a", nullptr));
}

TEST(TarnTree, FindByPathWalksDownFromTheNode) {
  TarnTree root("root");
  TarnTree* a = root.AddChild("a", TarnTree());
  TarnTree* b = a->AddChild("b", TarnTree());
  TarnTree* found = nullptr;
  // FindByPath returns true whether or not the node exists; a miss shows only as a null result,
  // and an empty path yields the node itself.
  EXPECT_TRUE(root.FindByPath(found, "a,b", ","));
  EXPECT_EQ(found, b);
  EXPECT_TRUE(root.FindByPath(found, "", ","));
  EXPECT_EQ(found, &root);
  EXPECT_TRUE(root.FindByPath(found, "missing", ","));
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(TarnTree("leaf").FindByPath(found, "x", ","));
  EXPECT_EQ(found, nullptr);

  TraceCapture trace;
  // A null path fails with two trace lines, a position entry at Info and the message at Err;
  // messages() leaves out the position entry.
  EXPECT_FALSE(root.FindByPath(found, nullptr, ","));
  EXPECT_EQ(trace.messages(), std::vector<std::string>{"ToVector(vectPath,pchPath,pchSeparator) == false{}"});
  ASSERT_EQ(trace.lines().size(), 2u);
  EXPECT_EQ(trace.lines()[0].word, "Info");
  EXPECT_TRUE(trace.lines()[0].message.starts_with("__FILE__='src/settings/TarnTree.cpp',__LINE__="));
  EXPECT_EQ(trace.lines()[1].word, "Err ");
}

TEST(TarnTree, AttributesAndDeepCopies) {
  TarnTree tree("n");
  tree.SetAttribute("b", "2");
  tree.SetAttribute("a", "1");
  // Setting an existing attribute overwrites it.
  tree.SetAttribute("a", "one");
  std::string value = "untouched";
  EXPECT_TRUE(tree.GetAttribute(value, "a", false));
  EXPECT_EQ(value, "one");
  TraceCapture trace;
  // A missing attribute returns false and leaves the output untouched; with the third argument
  // true it also writes one trace.
  EXPECT_FALSE(tree.GetAttribute(value, "zz", true));
  EXPECT_EQ(value, "one");
  ASSERT_EQ(trace.messages().size(), 1u);
  EXPECT_TRUE(trace.messages()[0].starts_with("属性未找到 (NULL == pstr){pstr="));
  EXPECT_TRUE(trace.messages()[0].ends_with(",pchAttrName='zz'}"));

  // AddChild stores a copy of the given tree under the name passed, not the tree's own name.
  tree.AddChild("c", TarnTree("ignored"))->SetAttribute("x", "y");
  TarnTree copy = tree;
  // Changing the copy's child must not reach the original, so copying duplicates the children too.
  copy.m_pChildren->begin()->second.SetAttribute("x", "changed");
  TarnTree* child = nullptr;
  tree.GetChild(child, "c");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->m_strName, "c") << "the added copy takes the given name";
  EXPECT_EQ(child->m_mapAttributes.at("x"), "y");

  tree.RemoveAttribute("b");
  EXPECT_EQ(tree.m_mapAttributes.size(), 1u);
  // An empty name removes every attribute.
  tree.RemoveAttribute("");
  EXPECT_TRUE(tree.m_mapAttributes.empty());
  tree.Clear();
  // Clear empties the children but keeps the container, so m_pChildren stays non-null.
  EXPECT_TRUE(tree.m_pChildren && tree.m_pChildren->empty()) << "the container survives Clear";
}

TEST(TarnTree, DuplicateChildrenKeepTheirOrder) {
  TarnTree root("root");
  root.AddChild("X", TarnTree())->m_strValue = "first";
  root.AddChild("X", TarnTree())->m_strValue = "second";
  TarnTree* child = nullptr;
  // With duplicate names GetChild gives the first added, and serialisation keeps insertion order.
  root.GetChild(child, "X");
  EXPECT_EQ(child->m_strValue, "first");
  EXPECT_EQ(xmlOf(root), kDeclaration + "<root><X>first</X><X>second</X></root>");
}

TEST(TarnTree, OrderIndexSortsNumericallyOrNotAtAll) {
  TarnTree root("root");
  root.AddChild("a", TarnTree())->SetAttribute("_OrderIndex", "10");
  root.AddChild("b", TarnTree())->SetAttribute("_OrderIndex", " +2x");
  // _OrderIndex is read as a number that may have leading space, a sign and trailing junk, so "
  // +2x" counts as 2 and sorts before 10.
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"b", "a"}));
  // noSort true gives insertion order whatever the indexes say.
  EXPECT_EQ(childNames(root, true), (std::vector<std::string>{"a", "b"}));
  // The sort applies to the written XML as well.
  EXPECT_EQ(xmlOf(root), kDeclaration + R"(<root><b _OrderIndex=" +2x"/><a _OrderIndex="10"/></root>)");
  TarnTree* a = nullptr;
  root.GetChild(a, "a");
  a->RemoveAttribute("_OrderIndex");
  // Once a's index is gone the children fall back to insertion order.
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b"}));
}

TEST(TarnTree, TextComesBeforeChildrenAndTheLastTextWinsOnReading) {
  TarnTree node("n");
  node.m_strValue = "text";
  node.AddChild("c", TarnTree());
  // A node's text is written before its children.
  EXPECT_EQ(xmlOf(node), kDeclaration + "<n>text<c/></n>");

  TarnTree read;
  TraceCapture trace;
  // Mixed content loads at level 0 with the last text node kept and the earlier one lost.
  EXPECT_EQ(load(read, "<e>x<b/>y</e>").level, 0);
  EXPECT_EQ(read.m_strValue, "y");
  EXPECT_EQ(childNames(read), std::vector<std::string>{"b"});
  // The empty child traces this message yet still loads.
  EXPECT_EQ(trace.messages(), std::vector<std::string>{"pElement->getFirstChild()"}) << "the empty child <b/>";
}

TEST(TarnTree, RootWithoutContentLoadsAsAFailureButKeepsItsNameAndAttributes) {
  TarnTree root("root");
  root.SetAttribute("Ver", "1.0");
  const std::string xml = xmlOf(root);
  // A node with no text and no children is written self-closing.
  EXPECT_EQ(xml, kDeclaration + R"(<root Ver="1.0"/>)");
  TarnTree read;
  const TarnLoadResult result = load(read, xml);
  // Reading that self-closing root gives level 2 and code 5000, though the name and attributes
  // were already taken over.
  EXPECT_EQ(result.level, 2);
  EXPECT_EQ(result.code, 5000);
  EXPECT_EQ(result.message, "_FromXML(pElementRoot,pXMLDoc) == false");
  EXPECT_EQ(read.m_strName, "root");
  EXPECT_EQ(read.m_mapAttributes.at("Ver"), "1.0");
}

TEST(TarnTree, OtherNodeTypesAreSkippedWithAWarning) {
  TarnTree read;
  TraceCapture trace;
  // A comment node is skipped with a Warn line carrying its node type; the first captured line is
  // the position entry.
  EXPECT_EQ(load(read, "<r><!-- note --><a v=\"1\">t</a></r>").level, 0);
  const auto lines = trace.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].word, "Warn");
  EXPECT_EQ(lines[1].message, "对于XML的节点，目前仅支持NODE_TEXT、NODE_ELEMENT！{enuType=8}");
  EXPECT_EQ(childNames(read), std::vector<std::string>{"a=t"});
}

TEST(TarnTree, BadDocumentsGiveTheFailureOutcome) {
  // An empty string, unbalanced tags, plain text and a bare declaration all give level 2, code
  // 5000 and one of two messages.
  for (const std::string bad : {"", "<r><a></r>", "not xml", "<?xml version=\"1.0\"?>"}) {
    TarnTree read("kept?");
    const TarnLoadResult result = load(read, bad);
    EXPECT_EQ(result.level, 2) << bad;
    EXPECT_EQ(result.code, 5000) << bad;
    EXPECT_TRUE(result.message == "ParseDocument failed." ||
                result.message == "NULL == doc->getDocumentElement() Error)")
        << result.message;
  }
}

TEST(TarnTree, ExternalEntitiesAreNeverLoaded) {
  TempDir dir;
  writeText(dir / "secret", "SECRET");
  TarnTree read;
  // The document declares an external entity pointing at a file and uses it in text and an
  // attribute; the load may fail, so content is checked only if a was read.
  load(read,
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + (dir / "secret").string() + "\">]><r><a v=\"&x;\">&x;</a></r>");
  TarnTree* a = nullptr;
  read.GetChild(a, "a");
  if (a != nullptr) {
    EXPECT_EQ(a->m_strValue.find("SECRET"), std::string::npos);
    EXPECT_EQ(a->m_mapAttributes["v"].find("SECRET"), std::string::npos);
  }
}

TEST(TarnTree, InvalidNamesFailToSerialiseWithTheirTraces) {
  TarnTree root("root");
  root.AddChild("a,b", TarnTree());
  TraceCapture trace;
  std::u16string text;
  // A comma in an element name is refused by the XML writer, which makes ToXML fail with two
  // traces.
  EXPECT_FALSE(root.ToXML(text));
  EXPECT_EQ(trace.messages(),
            (std::vector<std::string>{"pXMLDoc->createElement(bstrName, &pElement) error{m_strName='a,b'}",
                                      "pElement->appendChild( pElementItem, &pNode)"}));
  trace.clear();
  TarnTree badAttribute("root");
  // A space in an attribute name also fails ToXML, and ToXMLFile then fails too with its own
  // message.
  badAttribute.SetAttribute("a b", "v");
  EXPECT_FALSE(badAttribute.ToXML(text));
  EXPECT_EQ(trace.messages(), std::vector<std::string>{"ToXML(wstring & strXml) failed"});
  trace.clear();
  TempDir dir;
  EXPECT_FALSE(badAttribute.ToXMLFile((dir / "f.xml").c_str(), nullptr));
  EXPECT_EQ(trace.messages(),
            std::vector<std::string>{"ToXMLFile(const char * pchFileName,const char * pchEncryptKey) failed"});
  // An empty element name cannot be written.
  EXPECT_FALSE(TarnTree("").ToXML(text)) << "an empty name";
}

TEST(TarnTree, FilesPlainScrambledAndWrittenByTheXmlWriter) {
  TempDir dir;
  TarnTree root("root");
  root.SetAttribute("Ver", "1.0");
  // The value is UTF-8 with non-ASCII bytes; the literal is split because "\x9Fe" would read the e
  // as another hex digit.
  root.AddChild("key", TarnTree())
      ->SetAttribute("val",
                     "Gr\xC3\xBC\xC3\x9F"
                     "e");
  std::u16string text;
  ASSERT_TRUE(root.ToXML(text));
  const std::string image = TarnTree::ByteImage(text);

  // An empty key writes the byte image as it is, zero padding included.
  ASSERT_TRUE(root.ToXMLFile((dir / "plain.xml").c_str(), ""));
  EXPECT_EQ(readText(dir / "plain.xml"), image);
  // A non-empty key writes the image scrambled by TarnScrambler with block size 1024.
  ASSERT_TRUE(root.ToXMLFile((dir / "scrambled.xml").c_str(), "fetchsystemserialno"));
  Bytes scrambled(image.begin(), image.end());
  TarnScrambler("fetchsystemserialno", 1024).Scramble(scrambled.data(), static_cast<int>(scrambled.size()));
  EXPECT_EQ(readBytes(dir / "scrambled.xml"), scrambled);
  // A null key writes through the XML writer, which adds no zero pad byte.
  ASSERT_TRUE(root.ToXMLFile((dir / "writer.xml").c_str(), nullptr));
  EXPECT_EQ(readText(dir / "writer.xml"), xmlOf(root)) << "no zero byte on this path";

  // Both the plain and the scrambled file must read back to the same document when given the key
  // used to write them.
  for (const auto& [file, key] : {std::pair{"plain.xml", ""}, {"scrambled.xml", "fetchsystemserialno"}}) {
    TarnTree read;
    EXPECT_TRUE(read.FromXMLFile((dir / file).c_str(), key)) << file;
    EXPECT_EQ(xmlOf(read), xmlOf(root)) << file;
  }
  TarnTree read;
  EXPECT_TRUE(read.FromXMLFile((dir / "writer.xml").c_str(), nullptr));
  EXPECT_EQ(xmlOf(read), xmlOf(root));
}

TEST(TarnTree, OddLengthDocumentsCarryOneZeroByte) {
  TempDir dir;
  for (const std::string name : {"ab", "abc"}) {
    TarnTree tree("r");
    tree.AddChild(name, TarnTree())->m_strValue = "v";
    std::u16string text;
    ASSERT_TRUE(tree.ToXML(text));
    const std::size_t length = xmlOf(tree).size();
    const std::string image = TarnTree::ByteImage(text);
    // One of the two names makes the text length odd, and only then does the image gain a zero
    // byte.
    EXPECT_EQ(image.size(), length + length % 2);
    if (length % 2 == 1) {
      EXPECT_EQ(image.back(), '\0');
    }
    ASSERT_TRUE(tree.ToXMLFile((dir / name).c_str(), ""));
    TarnTree read;
    EXPECT_TRUE(read.FromXMLFile((dir / name).c_str(), "")) << name;
    EXPECT_EQ(childNames(read), std::vector<std::string>{name + "=v"});
  }
}

TEST(TarnTree, FailedFileOperationsLeaveTreeAndFileAlone) {
  TempDir dir;
  TarnTree tree("keep");
  tree.SetAttribute("a", "1");
  TraceCapture trace;
  // A missing file fails with error 2 in the trace and leaves the tree as it was.
  EXPECT_FALSE(tree.FromXMLFile((dir / "missing.xml").c_str(), "k"));
  EXPECT_EQ(tree.m_strName, "keep");
  EXPECT_EQ(trace.messages(), std::vector<std::string>{"::CreateFile Failed!{pchFileName='" +
                                                       (dir / "missing.xml").string() + "',::GetLastError()=2}"});

  writeText(dir / "existing.xml", "old bytes");
  trace.clear();
  // An empty-name tree fails at ToXML before the file is opened, so the old bytes remain.
  EXPECT_FALSE(TarnTree("").ToXMLFile((dir / "existing.xml").c_str(), "k"));
  EXPECT_EQ(trace.messages(), std::vector<std::string>{"ToXML(strXml) == false{}"});
  EXPECT_EQ(readText(dir / "existing.xml"), "old bytes");

  trace.clear();
  // A folder that does not exist makes the open fail, with the same error 2.
  EXPECT_FALSE(tree.ToXMLFile((dir / "no" / "folder.xml").c_str(), "k"));
  EXPECT_EQ(trace.messages(), std::vector<std::string>{"::CreateFile Failed!{pchFileName='" +
                                                       (dir / "no" / "folder.xml").string() + "',::GetLastError()=2}"});

  // A file that is not a settings document: the outcome's message is traced.
  writeText(dir / "garbage.xml", "garbage");
  trace.clear();
  TarnTree read;
  // For a file that is not XML the outcome's message is traced with a trailing newline.
  EXPECT_FALSE(read.FromXMLFile((dir / "garbage.xml").c_str(), ""));
  ASSERT_FALSE(trace.messages().empty());
  EXPECT_TRUE(trace.messages().back() == "ParseDocument failed.\n" ||
              trace.messages().back() == "NULL == doc->getDocumentElement() Error)\n");
}
