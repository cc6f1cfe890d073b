// SPDX-License-Identifier: Apache-2.0
#include "vif/VifXml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <utility>

#include "base/Text.h"

namespace ktp {

namespace {

constexpr std::string_view kRootName = "VIF";

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character that starts at `at`, and its length; 0 length when the bytes there are not a
// well-formed UTF-8 character that XML 1.0 allows (surrogates, U+FFFE and U+FFFF are not).
std::pair<uint32_t, size_t> DecodeAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    uint32_t c = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07u, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > text.size())
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
        return {0, 0};
    return {c, length};
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

void AppendElement(pugi::xml_node parent, const VifElement& element) {
    pugi::xml_node node = parent.append_child(("vif:" + element.name).c_str());
    if (element.value)
        node.append_attribute("value") = CleanVifText(*element.value).c_str();
    if (!element.text.empty())
        node.text().set(CleanVifText(element.text).c_str());
    for (const VifElement& child : element.children)
        AppendElement(node, child);
}

// A document type declaration is where entities live (internal ones that expand a billion
// times, external ones that read files or the network). A VIF has none, so one anywhere, even
// in a comment, refuses the file before the parser sees it.
bool HoldsDeclarationOf(std::string_view bytes, std::string_view keyword) {
    const auto it =
        std::search(bytes.begin(), bytes.end(), keyword.begin(), keyword.end(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) ==
                   std::toupper(static_cast<unsigned char>(b));
        });
    return it != bytes.end();
}

std::string_view PrefixOf(std::string_view qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

std::string_view LocalOf(std::string_view qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Depth is bounded before this runs, so the recursion is too.
VifElement Convert(const pugi::xml_node& node, std::string_view prefix) {
    VifElement element;
    element.name = std::string(LocalOf(node.name()));
    if (const pugi::xml_attribute value = node.attribute("value"))
        element.value = Trim(value.value());
    element.text = Trim(node.text().get());
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element || PrefixOf(child.name()) != prefix)
            continue;  // another namespace's content (an optional block) is not a VIF field
        element.children.push_back(Convert(child, prefix));
    }
    return element;
}

}  // namespace

std::string PrintableName(std::string_view name) {
    std::string out;
    for (char c : name.substr(0, 64))
        out += c > ' ' && c < 0x7F ? c : '?';
    return name.size() > 64 ? out + "..." : out;
}

VifElement& VifElement::Add(std::string childName, std::optional<std::string> childValue,
                            std::string childText) {
    children.push_back({std::move(childName), std::move(childValue), std::move(childText), {}});
    return children.back();
}

const VifElement* VifElement::Child(std::string_view childName) const {
    for (const VifElement& child : children) {
        if (child.name == childName)
            return &child;
    }
    return nullptr;
}

std::string CleanVifText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto [c, length] = DecodeAt(text, i);
        if (length == 0) {
            c = static_cast<uint8_t>(text[i]);  // not UTF-8: the byte as a Latin-1 character
            length = 1;
        }
        if (c < 0x20 && c != '\t')
            c = ' ';
        AppendUtf8(out, c);
        i += length;
    }
    return out;
}

std::string WriteVifXml(const VifElement& root) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node node = document.append_child(("vif:" + root.name).c_str());
    node.append_attribute("xmlns:vif") = std::string(kVifNamespace).c_str();
    for (const VifElement& child : root.children)
        AppendElement(node, child);
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

VifParse ParseVifXml(std::string_view bytes) {
    VifParse result;
    if (bytes.size() > kMaxVifBytes) {
        result.why = Format("it has %zu bytes, more than the %zu a VIF may have", bytes.size(),
                            kMaxVifBytes);
        return result;
    }
    if (HoldsDeclarationOf(bytes, "<!DOCTYPE") || HoldsDeclarationOf(bytes, "<!ENTITY")) {
        result.why = "it holds a document type declaration (entities are not read)";
        return result;
    }
    pugi::xml_document document;
    // Character and the five predefined references only; no DOCTYPE node (there is none).
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        result.why = Format("it is not XML (%s at byte %td)", parsed.description(), parsed.offset);
        return result;
    }
    const pugi::xml_node root = document.document_element();
    if (!root) {
        result.why = "it is not XML (no root element)";
        return result;
    }
    // Depth and size first, without recursion, so that the conversion below stays bounded.
    std::vector<std::pair<pugi::xml_node, int>> pending{{root, 1}};
    size_t elements = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxVifDepth) {
            result.why = Format("its elements nest deeper than %d levels", kMaxVifDepth);
            return result;
        }
        if (++elements > kMaxVifElements) {
            result.why = Format("it holds more than %zu elements", kMaxVifElements);
            return result;
        }
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_element)
                pending.emplace_back(child, depth + 1);
        }
    }
    const std::string_view qualified = root.name();
    const std::string_view prefix = PrefixOf(qualified);
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    if (LocalOf(qualified) != kRootName ||
        std::string_view(root.attribute(declaration.c_str()).value()) != kVifNamespace) {
        result.why = Format("its root element is <%s>, not VIF in the namespace %s",
                            PrintableName(qualified).c_str(), std::string(kVifNamespace).c_str());
        return result;
    }
    result.root = Convert(root, prefix);
    return result;
}

}  // namespace ktp
