#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/Refresh/RefreshAutoGifFooter.h"
#include "Classes/Helpers/Refresh/RefreshGifHeader.h"
#include "Classes/Helpers/Refresh/WNRefreshViewType.h"

namespace ui {
class Image;
class ScrollView;
}  // namespace ui

// The pull-to-refresh header and load-more footer that the refresh table,
// collection and scroll views share. The owning view forwards its offset
// changes and layout passes, and says who hears a refresh.
class WNRefreshControls {
public:
    using Images = std::vector<std::shared_ptr<ui::Image>>;

    // The sixteen frames "001" ... "016" of the application's bundle.
    static Images refreshFrames();

    const std::shared_ptr<RefreshGifHeader>& header() const { return header_; }
    const std::shared_ptr<RefreshAutoGifFooter>& footer() const { return footer_; }

    void createHeaderWithImages(const Images& images);
    // The new footer starts hidden.
    void createFooterWithImages(const Images& images);
    // Kept for the pages that call it; the frames are fixed.
    void setRefreshingImages(const Images& images, long state, long position) {}

    // The controls' refreshing actions: the owner's listener hears them, or
    // the refresh ends at once when nobody does.
    void loadHeaderRefresh();
    void loadFooterRefresh();

    // The footer's automatic refresh (NO, and no effect, without a footer).
    bool automaticallyRefresh() const;
    void setAutomaticallyRefresh(bool on);

    virtual void hiddenHeader();
    virtual void showHeader();
    virtual void hiddenFooter();
    virtual void showFooter();

    void startHeadRefresh();
    void endHeadRefresh();
    void startFootRefresh();
    void endFootRefresh();

    // The title of the header (which 1) or the footer (which 2) in a state.
    void setView(long which, const std::string& text, long status);

protected:
    explicit WNRefreshControls(ui::ScrollView& scrollView);
    virtual ~WNRefreshControls();
    WNRefreshControls(const WNRefreshControls&) = delete;
    WNRefreshControls& operator=(const WNRefreshControls&) = delete;

    // Makes the controls of the type, then begins a header refresh when asked.
    void setUpRefreshControls(bool refreshNow, long refreshViewType);
    // Sends the refresh to the listener; false when there is none that hears it.
    virtual bool sendHeaderRefresh() = 0;
    virtual bool sendFooterRefresh() = 0;

    void refreshControlsOffsetDidChange();
    void placeRefreshControls();
    void removeHeader();
    void removeFooter();

private:
    ui::ScrollView& scrollView_;
    std::shared_ptr<RefreshGifHeader> header_;
    std::shared_ptr<RefreshAutoGifFooter> footer_;
};
