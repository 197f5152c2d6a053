// The settings loader: the input as XML text (through FromXML, as the byte image the
// store keeps), and as a settings file read back through the scrambler.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "FuzzSandbox.h"
#include "settings/TarnScrambler.h"
#include "settings/TarnTree.h"
#include "settings/XercesSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Held for the whole run, so that each input does not set the library up and tear it
  // down again (the tree's own sessions nest inside this one).
  static const mirolvanta::xml::XercesSession keepInitialised;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  mirolvanta::TarnTree fromText;
  mirolvanta::TarnLoadResult result;
  (void)fromText.FromXML(result, mirolvanta::TarnTree::FromByteImage(bytes));
  // A loaded tree writes itself out again.
  std::u16string again;
  if (result.level == 0 && !fromText.ToXML(again)) std::abort();

  const auto path = mirolvanta::fuzz::Sandbox::root() / "config.xml";
  mirolvanta::fuzz::Sandbox::writeFile(path, std::span(data, size));
  mirolvanta::TarnTree fromFile;
  (void)fromFile.FromXMLFile(path.c_str(), mirolvanta::TarnScrambler::kDefaultPassPhrase);
  return 0;
}
