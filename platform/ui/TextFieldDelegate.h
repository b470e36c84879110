#pragma once
#include <string>

#include "platform/ui/TextRange.h"

namespace ui {

class TextField;

// What a text field asks and tells its owner; every answer defaults to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Typing or deleting would put replacement in place of range.
    virtual bool textFieldShouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

}  // namespace ui
