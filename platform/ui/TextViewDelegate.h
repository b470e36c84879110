#pragma once
#include <string>

#include "platform/ui/TextRange.h"

namespace ui {

class TextView;

// What a text view asks and tells its owner; every answer defaults to yes.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // Typing, deleting or return would put replacement in place of range.
    virtual bool textViewShouldChangeText(TextView&, TextRange range, const std::string& replacement) { return true; }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
};

}  // namespace ui
