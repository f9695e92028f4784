/*
 * Provides a menu item that writes the calls it receives, its callback and its destruction to a
 * journal owned by the test, which must outlive the item.
 */
#pragma once

#include "CCMenuItem.h"

#include <string>
#include <vector>

namespace menu_test {

using Journal = std::vector<std::string>;

// A plain item that journals the menu's calls, its callback and its end.
class TraceItem : public CCMenuItem {
public:
    static TraceItem* make(Journal* journal, const std::string& name, CGSize size, CGPoint position)
    {
        auto* item = new TraceItem;
        item->journal_ = journal;
        item->name_ = name;
        // Captures the journal pointer and a copy of the name, so the block does not depend on the
        // item.
        item->initWithBlock([journal, name](Object*) { journal->push_back(name + ".callback"); });
        item->setContentSize(size);
        item->setPosition(position);
        return autoreleased(item);
    }
    ~TraceItem() override { note("freed"); }

    void selected() override
    {
        note("selected");
        CCMenuItem::selected();
    }
    void unselected() override
    {
        note("unselected");
        CCMenuItem::unselected();
    }
    void activate() override
    {
        // Noted before the base call, so a disabled item still shows "activate" even though its
        // callback does not run.
        note("activate");
        CCMenuItem::activate();
    }

private:
    void note(const char* what)
    {
        if (journal_) journal_->push_back(name_ + "." + what);
    }
    Journal* journal_ = nullptr;
    std::string name_;
};

} // namespace menu_test
