#include "Classes/Helpers/Views/WNRoundedCornerImage.h"

WNRoundedCornerImage::WNRoundedCornerImage(const ui::Image& source, double cornerRadius, double scale)
    : ui::Image(source.name(), source.size(), scale), cornerRadius_(cornerRadius), sourceName_(source.name()) {}
