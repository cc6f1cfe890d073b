// SPDX-License-Identifier: Apache-2.0
// The command tree as a Qt item model. It reads the core's tree on every call and follows its
// change notifications with the matching begin and end calls, so that a view keeps its
// expansion and scroll position across edits. It holds no copy of the tree.
#pragma once

#include <QAbstractItemModel>

#include "state/CommandTree.h"

namespace ktp::app {

class CommandTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit CommandTreeModel(CommandTree& tree, QObject* parent = nullptr);
    ~CommandTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QModelIndex IndexOf(ItemId item) const;
    static ItemId ItemOf(const QModelIndex& index);
    // True between the announcement of a change and its end: the view's own reactions to the
    // rows going (a moved current index) are not the user's choices.
    bool Changing() const { return changing_; }

  signals:
    // The core selected or expanded an item; the view follows.
    void CoreSelected(const QModelIndex& index);
    void CoreExpanded(const QModelIndex& index);

  private:
    void Follow(const TreeChange& change);

    CommandTree& tree_;
    bool changing_ = false;
};

}  // namespace ktp::app
