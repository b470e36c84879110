#pragma once

// The standard edit actions of the shared edit menu, in menu order.
enum class EditAction { Cut, Copy, Paste, Select, SelectAll, Delete };

// A view that answers the shared edit menu: which actions it offers now and
// what each does.
class EditActionResponder {
public:
    virtual ~EditActionResponder() = default;
    virtual bool canPerformAction(EditAction action) const = 0;
    virtual void performAction(EditAction action) = 0;
};
