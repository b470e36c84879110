#pragma once
#include <string>

class QMMediaBulletInputView;

// Told when the user sends a bullet comment from the input bar.
class QMMediaBulletInputViewDelegate {
public:
    virtual ~QMMediaBulletInputViewDelegate() = default;
    virtual void bulletInputViewDidReturnMessage(QMMediaBulletInputView&, const std::string& message) {}
};
