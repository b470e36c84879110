#pragma once
#include <cstddef>
#include <memory>

namespace ui {
class ViewController;
}
class PXMagicView;

// What a view controller that hosts a paging container offers it. A host that
// answers NO to shouldAutomaticallyForwardAppearanceMethods has its own
// appearance passed on to its current page (see ViewControllerMagic).
class PXExtensionProtocal {
public:
    // Makes sure appearance forwarding is in place before any host is shown.
    PXExtensionProtocal();
    virtual ~PXExtensionProtocal();

    virtual size_t currentPage() const = 0;
    virtual void setCurrentPage(size_t currentPage) = 0;
    virtual std::shared_ptr<ui::ViewController> currentViewController() const = 0;
    virtual void setCurrentViewController(std::shared_ptr<ui::ViewController> controller) = 0;

    // The container this host shows; by default the one a container handed it
    // when it became the host.
    virtual std::shared_ptr<PXMagicView> magicView() const { return magicView_; }
    virtual void setMagicView(std::shared_ptr<PXMagicView> magicView);

    // Whether the host has appeared and not yet disappeared.
    virtual bool magicHasAppeared() const { return magicHasAppeared_; }
    void setMagicHasAppeared(bool appeared) { magicHasAppeared_ = appeared; }
    // Whether the host's last will-appear reached a current page.
    bool magicWillAppear() const { return magicWillAppear_; }
    void setMagicWillAppear(bool reached) { magicWillAppear_ = reached; }

private:
    std::shared_ptr<PXMagicView> magicView_;
    bool magicHasAppeared_ = false;
    bool magicWillAppear_ = false;
};
