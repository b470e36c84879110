#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"

void QMMediaPlayerButton::setHighlighted(bool highlighted) {
    ui::Button::setHighlighted(highlighted);
    layer().setBorderColor(QMMediaPlayerUtilities::colorWithHTMLColorMark(highlighted ? "#29c4c6" : "#ffffff"));
}
