#include "Classes/Helpers/PXMagicView/PXExtensionProtocal.h"

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"

PXExtensionProtocal::PXExtensionProtocal() { ViewControllerMagic::installAppearanceForwarding(); }

PXExtensionProtocal::~PXExtensionProtocal() = default;

void PXExtensionProtocal::setMagicView(std::shared_ptr<PXMagicView> magicView) { magicView_ = std::move(magicView); }
