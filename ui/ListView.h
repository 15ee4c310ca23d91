// A list of rows: in report style a caption and sub-items under column headers, in list style
// captions only. One row at most is selected.
#pragma once

#include "ui/ControlStrings.h"
#include "ui/Controls.h"

#include <cstddef>
#include <memory>
#include <vector>

enum class TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

struct TListColumn {
    std::string Caption;
    bool AutoSize = false;
    int Width = 50;
};

class TListView;

class TListItem
{
public:
    explicit TListItem(TListView &owner);
    TListItem(const TListItem &) = delete;
    TListItem &operator=(const TListItem &) = delete;

    const std::string &Caption() const { return caption_; }
    void SetCaption(std::string caption);

    // The texts of the columns after the first.
    TControlStrings SubItems;

    // What the program keeps with the row (an attachment row's stored file); never shown. Held
    // apart, since most rows keep nothing.
    const std::string &Data() const;
    void SetData(std::string data);

    // The row's position from 0.
    int Index() const { return index_; }

private:
    friend class TListItems;
    TListView &owner_;
    std::string caption_;
    std::unique_ptr<std::string> data_;
    // Kept by TListItems as rows come and go, so that a change of the row names its position
    // without a search through the list.
    int index_ = 0;
};

// The rows of a list view. A row stays where it is while rows come and go. The rows live in blocks
// of many, so that a long list pays the allocator's overhead per block, not per row; the slot of a
// row deleted before the last one stays unused until Clear.
class TListItems
{
public:
    explicit TListItems(TListView &owner)
        : owner_(owner)
    {
    }
    ~TListItems();
    TListItems(const TListItems &) = delete;
    TListItems &operator=(const TListItems &) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TListItem &operator[](int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    // Appends an empty row and returns it.
    TListItem &Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem &item) const;

private:
    struct alignas(TListItem) TSlot {
        std::byte bytes[sizeof(TListItem)];
    };
    struct TBlock {
        std::unique_ptr<TSlot[]> rows;
        std::size_t size;
        std::size_t used;
    };
    // Destroys every row and gives their blocks back.
    void DestroyAll();

    TListView &owner_;
    std::vector<TListItem *> items_;
    std::vector<TBlock> blocks_;
};

class TListView : public TControl
{
public:
    TListView(TForm &owner, std::string name);

    TListItems Items;

    TViewStyle ViewStyle() const { return viewStyle_; }
    void SetViewStyle(TViewStyle viewStyle);

    const std::vector<TListColumn> &Columns() const { return columns_; }
    void AddColumn(TListColumn column);

    // Whether a click on a column header is an event; when false the headers do not react.
    bool ColumnClick() const { return columnClick_; }
    void SetColumnClick(bool columnClick);

    // The selected row's position from 0, or -1 when no row is selected.
    int ItemIndex() const { return itemIndex_; }
    // Selects a row; an index outside the rows selects none.
    void SetItemIndex(int index);
    TListItem *Selected() const { return itemIndex_ >= 0 ? &Items[itemIndex_] : nullptr; }

    // The first row whose texts or position changed since the last call, Items.Count() when none
    // did; then starts over. A backend that shows the rows brings those from there on up to date
    // (and the row count), so that adding a row costs the same in a long list as in a short one.
    int TakeFirstChangedRow();

    // Runs OnDblClick as a double-click anywhere on the control does, on a row or not; itemIndex is
    // the row under the pointer, -1 for none.
    void DblClick(int itemIndex = -1);
    TNotifyEvent OnDblClick;
    // The row the last double-click was on (see DblClick), -1 for none or when that row is gone.
    TListItem *DblClickedItem() const;

private:
    friend class TListItem;
    friend class TListItems;
    // Row row (and so every row after it, for a backend) shows something new.
    void RowChanged(int row);
    void ItemRemoved(int index);

    TViewStyle viewStyle_ = TViewStyle::vsIcon;
    std::vector<TListColumn> columns_;
    bool columnClick_ = true;
    int itemIndex_ = -1;
    int dblClickedIndex_ = -1;
    int firstChangedRow_ = 0;
};
