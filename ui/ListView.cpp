/*
 * Holds the rows of a list view and the list itself. TListItems builds rows with placement new in
 * blocks it owns, keeps items_ as their order, and renumbers index_ as rows go. A change to a
 * row's caption or sub-items reaches TListView::RowChanged with the row's index, which lowers
 * firstChangedRow_; the backend collects that value through TakeFirstChangedRow. Removing rows
 * also shifts or clears the selected and double-clicked indices.
 */
#include "ui/ListView.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"

#include <algorithm>
#include <new>

TListItem::TListItem(TListView &owner)
    : SubItems(
        [](void *item) {
            // The row's current index_ is read at each change, so the index stays right after rows
            // above this one are deleted.
            TListItem &row = *static_cast<TListItem *>(item);
            row.owner_.RowChanged(row.index_);
        },
        this)
    , owner_(owner)
{
}

const std::string &TListItem::Data() const
{
    static const std::string none;
    return data_ ? *data_ : none;
}

void TListItem::SetData(std::string data)
{
    if (data.empty())
        data_.reset();
    else
        data_ = std::make_unique<std::string>(std::move(data));
}

void TListItem::SetCaption(std::string caption)
{
    caption_ = std::move(caption);
    owner_.RowChanged(index_);
}

namespace
{

// The first block holds a few rows (most lists are short); each next one twice its predecessor's,
// up to this many.
constexpr std::size_t kFirstBlockRows = 8;
constexpr std::size_t kMostBlockRows = 4096;

} // namespace

TListItems::~TListItems() { DestroyAll(); }

void TListItems::DestroyAll()
{
    for (TListItem *row : items_)
        row->~TListItem();
    items_.clear();
    blocks_.clear();
}

TListItem &TListItems::Add()
{
    if (blocks_.empty() || blocks_.back().used == blocks_.back().size) {
        // Block sizes run 8, 16, 32 and so on up to 4096, then stay at 4096.
        const std::size_t size = blocks_.empty() ? kFirstBlockRows : std::min(2 * blocks_.back().size, kMostBlockRows);
        blocks_.push_back({ std::make_unique_for_overwrite<TSlot[]>(size), size, 0 });
    }
    TBlock &block = blocks_.back();
    // Room for the row's place first: once made, the row is always in items_ to be destroyed.
    items_.push_back(nullptr);
    TListItem &row = *new (&block.rows[block.used]) TListItem(owner_);
    // The slot counts as used only after the row's constructor has returned.
    ++block.used;
    items_.back() = &row;
    row.index_ = Count() - 1;
    owner_.RowChanged(row.index_);
    return row;
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + IntToStr(index) + ")");
    TListItem *row = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    row->~TListItem();
    // The newest row's slot is taken by the next row added.
    TBlock &last = blocks_.back();
    // Only the last used slot of the last block is given back; other freed slots stay empty until
    // DestroyAll drops the blocks.
    if (last.used > 0 && reinterpret_cast<TSlot *>(row) == &last.rows[last.used - 1])
        --last.used;
    // The rows after the removed one move up: deleting row 2 of 5 renumbers the former rows 3 and
    // 4 to 2 and 3.
    for (int i = index; i < Count(); ++i)
        items_[static_cast<std::size_t>(i)]->index_ = i;
    owner_.ItemRemoved(index);
}

void TListItems::Clear()
{
    if (items_.empty())
        return;
    DestroyAll();
    // Passing -1 tells ItemRemoved that every row went.
    owner_.ItemRemoved(-1);
}

int TListItems::IndexOf(const TListItem &item) const
{
    const int index = item.index_;
    // Looks only at the row's own index_, so there is no search; a row not in this list fails the
    // pointer check and gives -1.
    return index < Count() && items_[static_cast<std::size_t>(index)] == &item ? index : -1;
}

TListView::TListView(TForm &owner, std::string name)
    : TControl(owner, std::move(name))
    , Items(*this)
{
}

void TListView::SetViewStyle(TViewStyle viewStyle)
{
    viewStyle_ = viewStyle;
    Changed();
}

void TListView::AddColumn(TListColumn column)
{
    columns_.push_back(std::move(column));
    Changed();
}

void TListView::SetColumnClick(bool columnClick)
{
    columnClick_ = columnClick;
    Changed();
}

void TListView::SetItemIndex(int index)
{
    if (index < 0 || index >= Items.Count())
        index = -1;
    if (itemIndex_ == index)
        return;
    itemIndex_ = index;
    Changed();
}

void TListView::DblClick(int itemIndex)
{
    dblClickedIndex_ = itemIndex >= 0 && itemIndex < Items.Count() ? itemIndex : -1;
    if (OnDblClick)
        OnDblClick(this);
}

TListItem *TListView::DblClickedItem() const { return dblClickedIndex_ >= 0 ? &Items[dblClickedIndex_] : nullptr; }

int TListView::TakeFirstChangedRow()
{
    // Clamped so the result never exceeds the row count.
    const int first = std::min(firstChangedRow_, Items.Count());
    firstChangedRow_ = Items.Count();
    return first;
}

void TListView::RowChanged(int row)
{
    firstChangedRow_ = std::min(firstChangedRow_, row);
    Changed();
}

void TListView::ItemRemoved(int index)
{
    // The rows after a removed one moved up; after a Clear, every row is new.
    firstChangedRow_ = std::min(firstChangedRow_, std::max(index, 0));
    // -1: all rows went. The selection follows its row, or goes with it.
    for (int *follows : { &itemIndex_, &dblClickedIndex_ }) {
        if (index < 0 || index == *follows)
            *follows = -1;
        else if (index < *follows)
            --*follows;
    }
    Changed();
}
