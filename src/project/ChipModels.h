// SPDX-License-Identifier: Apache-2.0
// The chip models as data. A default list in Files/ whose first line names a model
// ("KTP5263: cable plug controller ...") is that model's list, and what the code asks of a
// model (its name and number as a project file writes them, its default list, what kind of
// product it is, the VIF's product type) comes from the list: a new model needs a list, not
// code. The four models the tool was first built for keep the numbers 0 to 3 that their project
// files store, and their built-in facts whenever their lists cannot tell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/DataList.h"

namespace ktp {

// What a model is built into, as the VIF and its importer tell products apart.
enum class ProductKind {
    kPort,       // a source or dual-role port
    kAdapter,    // an alternate mode adapter
    kCablePlug,  // a cable plug (the VIF's cable product type)
    kSinkPort,   // a sink port
};

// "a cable plug", as the log names a kind of product.
std::string_view KindText(ProductKind kind);

struct ChipModel {
    int number;            // as a project file writes it
    std::string name;      // as a project file and the tree's root write it
    std::string listFile;  // the default list in Files/
    ProductKind kind;
    std::string_view kindText;  // "a cable plug"
    uint32_t vifProductType;    // VIF_Product_Type: 0 a port product, 1 a cable
    bool builtIn;               // one of the four whose numbers never change
};

// The model that the first line of a default list names: the text before its colon, when that
// is a name a project file can hold (letters, digits, '-' and '_', at most kMaxModelName);
// nullopt otherwise ("Small list for tests: ..." names none).
std::optional<std::string> ModelNameOfList(std::string_view listText);
inline constexpr size_t kMaxModelName = 29;  // what the Configuration tab shows of a caption

// The kind of product a default list makes, from the identifiers of its command section: a cable
// identity (0x0B, 0x0C) makes a cable plug; source PDOs (0x00) a source or dual-role port; an
// identity that carries the AMA VDO an alternate mode adapter; sink PDOs without source PDOs a
// sink port; anything else an alternate mode adapter. nullopt when the section holds no command.
std::optional<ProductKind> ProductKindOfList(std::string_view listText);

class ModelRegistry {
  public:
    // The four models as the tool was built with them: what is known without any list.
    static const ModelRegistry& BuiltIn();

    // Every model in number order; the numbers run from 0 without a gap, so a model's number
    // is also its row in the Project dialog's model box. A registry read for one loop hands its
    // models over, so that `for (... : ReadModelRegistry(folder).Models())` walks live ones.
    const std::vector<ChipModel>& Models() const& { return models_; }
    std::vector<ChipModel> Models() && { return std::move(models_); }
    const ChipModel* ByName(std::string_view name) const;  // exactly as listed
    const ChipModel* ByNumber(int number) const;
    // The model of `number`; every number that names none stands for the first model.
    const ChipModel& Of(int number) const;
    // The first model of `kind`, or the first model when none is of that kind.
    const ChipModel& OfKind(ProductKind kind) const;
    // "KTP6190, KTP5281, KTP5263 or KTP5265", for help texts and refusals.
    std::string NamesText() const;

  private:
    friend ModelRegistry ReadModelRegistry(const std::filesystem::path&, std::vector<std::string>*);
    std::vector<ChipModel> models_;
};

// The models of the default lists in `dataFolder`/Files: the built-in four, each with the facts
// of its own list when that list's first line names it, then every further default*.lst whose
// first line names a model no other list names, numbered from 4 in the order of their names.
// Nothing is logged; `notes` gets a log line for each further list that adds no model, and for
// a built-in model's list that names another model. Without readable lists: BuiltIn().
ModelRegistry ReadModelRegistry(const std::filesystem::path& dataFolder,
                                std::vector<std::string>* notes = nullptr);
// The registry of the page's data folder, read afresh, so that a list added or changed counts
// at once.
ModelRegistry ModelsOf(const DataList& page, std::vector<std::string>* notes = nullptr);

// Why a default list adds no model: the list's file name, then the reason.
inline constexpr const char* kListNoModelFormat = "Files/%s lists no chip model: %s\r\n";
// A built-in model's list whose first line names another model stays the built-in model's list.
inline constexpr const char* kListNamesOtherFormat =
    "Files/%s names %s in its first line, but it is the list of %s; it stays %s's list\r\n";

// The number of a built-in model's name (the numbers project files have always stored);
// nullopt for any other name. Code that has a page asks ModelsOf instead.
std::optional<int> ModelNumber(std::string_view name);

}  // namespace ktp
