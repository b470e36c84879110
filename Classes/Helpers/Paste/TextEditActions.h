#pragma once
#include <string>

#include "Classes/Helpers/Paste/EditActionResponder.h"
#include "Classes/Helpers/Paste/Pasteboard.h"
#include "platform/ui/TextRange.h"
#include "platform/ui/Utf8.h"

// What a text view or field does with the edit actions by itself: copy and
// cut need a selection, paste needs an editable text and a pasteboard text,
// select and select-all need text. Text is the view's (TextView or
// TextField); ranges count characters.
class TextEditActions {
public:
    template <typename Text>
    static bool canPerform(const Text& view, EditAction action, bool editable) {
        TextRange selection = view.selectedRange();
        bool hasText = !view.text().empty();
        switch (action) {
            case EditAction::Copy: return selection.length > 0;
            case EditAction::Cut:
            case EditAction::Delete: return editable && selection.length > 0;
            case EditAction::Paste: return editable && Pasteboard::generalPasteboard().string().has_value();
            case EditAction::Select: return hasText && selection.length == 0;
            case EditAction::SelectAll: return hasText && selection.length < ui::utf8::characterCount(view.text());
        }
        return false;
    }

    // The copyable text view's and field's rule: only paste while empty.
    template <typename Text>
    static bool canPerformPastingWhenEmpty(const Text& view, EditAction action, bool editable) {
        if (view.text().empty()) return action == EditAction::Paste;
        return canPerform(view, action, editable);
    }

    template <typename Text>
    static void perform(Text& view, EditAction action, bool editable) {
        TextRange selection = view.selectedRange();
        switch (action) {
            case EditAction::Copy:
            case EditAction::Cut:
                if (selection.length == 0) return;
                Pasteboard::generalPasteboard().setString(
                    ui::utf8::substring(view.text(), selection.location, selection.length));
                if (action == EditAction::Cut && editable) view.deleteBackward();
                return;
            case EditAction::Delete:
                if (editable && selection.length > 0) view.deleteBackward();
                return;
            case EditAction::Paste:
                if (auto text = Pasteboard::generalPasteboard().string(); editable && text) view.insertText(*text);
                return;
            case EditAction::Select: view.setSelectedRange(wordAround(view.text(), selection.location)); return;
            case EditAction::SelectAll: view.setSelectedRange({0, ui::utf8::characterCount(view.text())}); return;
        }
    }

    // The run of non-space characters at (or just before) the position.
    static ui::TextRange wordAround(const std::string& text, size_t position);

private:
    using TextRange = ui::TextRange;
};
