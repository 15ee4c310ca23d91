#include "ui/ListView.h"

#include "common/IdException.h"
#include "common/IdGlobal.h"

TListItem::TListItem(TListView &owner)
    : SubItems([&owner] { owner.ItemsChanged(); })
    , owner_(owner)
{
}

void TListItem::SetCaption(std::string caption)
{
    caption_ = std::move(caption);
    owner_.ItemsChanged();
}

int TListItem::Index() const { return owner_.Items.IndexOf(*this); }

TListItem &TListItems::Add()
{
    items_.push_back(std::make_unique<TListItem>(owner_));
    owner_.ItemsChanged();
    return *items_.back();
}

void TListItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + IntToStr(index) + ")");
    items_.erase(items_.begin() + index);
    owner_.ItemRemoved(index);
}

void TListItems::Clear()
{
    if (items_.empty())
        return;
    items_.clear();
    owner_.ItemRemoved(-1);
}

int TListItems::IndexOf(const TListItem &item) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item)
            return static_cast<int>(i);
    return -1;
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

void TListView::ItemRemoved(int index)
{
    // -1: all rows went. The selection follows its row, or goes with it.
    for (int *follows : { &itemIndex_, &dblClickedIndex_ }) {
        if (index < 0 || index == *follows)
            *follows = -1;
        else if (index < *follows)
            --*follows;
    }
    Changed();
}
