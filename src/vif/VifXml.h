// SPDX-License-Identifier: Apache-2.0
// The Vendor Info File as XML: a small element tree (name, value attribute, text, children)
// that the export builds and the import reads, and its one writer and one reader. The XML
// library stays inside this file's implementation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktp {

inline constexpr std::string_view kVifNamespace = "http://usb.org/VendorInfoFile.xsd";

// What the reader takes. A real VIF is tens of kilobytes, a few hundred elements and six levels
// deep; anything far beyond is refused before it costs time or memory.
inline constexpr size_t kMaxVifBytes = 1024u * 1024;
inline constexpr int kMaxVifDepth = 32;
inline constexpr size_t kMaxVifElements = 20000;

struct VifElement {
    std::string name;                  // without the namespace prefix
    std::optional<std::string> value;  // the value attribute, in the VIF's own units
    std::string text;                  // the readable text
    std::vector<VifElement> children;

    VifElement& Add(std::string childName, std::optional<std::string> childValue = std::nullopt,
                    std::string childText = {});
    // The first child named `childName`; nullptr when there is none.
    const VifElement* Child(std::string_view childName) const;
};

// The document: UTF-8, an XML declaration, the root `vif:VIF` declaring the namespace, every
// element in it. Texts and values are escaped by the library; characters XML 1.0 cannot hold
// and bytes that are not UTF-8 never reach it (see CleanVifText).
std::string WriteVifXml(const VifElement& root);

// A text as the VIF may hold it: bytes that are not UTF-8 are taken as Latin-1 characters, and
// control characters other than tab become spaces.
std::string CleanVifText(std::string_view text);

// A name from a file as a log line shows it: printable ASCII, at most 64 characters.
std::string PrintableName(std::string_view name);

// Reads VIF XML. On success `root` holds the root element (named "VIF") with every element of
// the VIF namespace by its local name (others keep their qualified name). Otherwise `why` says
// why in one line without a line end. No document type declaration is read (so no entity, no
// external file), nothing deeper than kMaxVifDepth and nothing larger than kMaxVifBytes.
struct VifParse {
    std::optional<VifElement> root;
    std::string why;
};
VifParse ParseVifXml(std::string_view bytes);

}  // namespace ktp
