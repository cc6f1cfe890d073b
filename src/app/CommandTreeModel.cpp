// SPDX-License-Identifier: Apache-2.0
#include "app/CommandTreeModel.h"

#include <algorithm>

#include "app/QtText.h"

namespace ktp::app {

CommandTreeModel::CommandTreeModel(CommandTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
    tree_.SetListener([this](const TreeChange& change) { Follow(change); });
}

CommandTreeModel::~CommandTreeModel() {
    tree_.SetListener({});
}

ItemId CommandTreeModel::ItemOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<ItemId>(index.internalId()) : kNoItem;
}

QModelIndex CommandTreeModel::IndexOf(ItemId item) const {
    if (!tree_.Valid(item))
        return {};
    const auto& siblings = tree_.Children(tree_.Parent(item));
    const auto it = std::find(siblings.begin(), siblings.end(), item);
    return createIndex(static_cast<int>(it - siblings.begin()), 0, static_cast<quintptr>(item));
}

QModelIndex CommandTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const auto& children = tree_.Children(ItemOf(parent));
    if (column != 0 || row < 0 || row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex CommandTreeModel::parent(const QModelIndex& child) const {
    return IndexOf(tree_.Parent(ItemOf(child)));
}

int CommandTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(tree_.Children(ItemOf(parent)).size());
}

int CommandTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CommandTreeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !tree_.Valid(ItemOf(index)))
        return {};
    return FromCore(tree_.Text(ItemOf(index)));
}

void CommandTreeModel::Follow(const TreeChange& change) {
    using Kind = TreeChange::Kind;
    switch (change.kind) {
        case Kind::kInserting:
            changing_ = true;
            beginInsertRows(IndexOf(change.parent), change.row, change.row);
            break;
        case Kind::kInserted:
            endInsertRows();
            changing_ = false;
            break;
        case Kind::kRemoving:
            changing_ = true;
            beginRemoveRows(IndexOf(change.parent), change.row, change.row);
            break;
        case Kind::kRemoved:
            endRemoveRows();
            changing_ = false;
            // The view may have moved its current row while the rows went; it follows the core.
            emit CoreSelected(IndexOf(tree_.Selected()));
            break;
        case Kind::kRenamed: {
            const QModelIndex index = IndexOf(change.item);
            emit dataChanged(index, index, {Qt::DisplayRole});
            break;
        }
        case Kind::kExpanded:
            emit CoreExpanded(IndexOf(change.item));
            break;
        case Kind::kSelected:
            emit CoreSelected(IndexOf(change.item));
            break;
        case Kind::kClearing:
            changing_ = true;
            beginResetModel();
            break;
        case Kind::kCleared:
            endResetModel();
            changing_ = false;
            break;
    }
}

}  // namespace ktp::app
