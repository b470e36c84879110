#pragma once
#include <memory>
#include <stdexcept>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamProvider.h"
#include "platform/av/LoadOptions.h"

// Thrown by the base provider's own entry points: a concrete provider must
// supply both.
class QMSubclassingRequiredError : public std::logic_error {
public:
    static constexpr const char* kName = "com.korvanta.qmmediaplayer.subclassing.method.hook.required";
    QMSubclassingRequiredError() : std::logic_error(kName) {}
    // The exception's reason, always empty.
    const char* reason() const { return ""; }
};

// Base of the concrete providers: builds the scheduling URL every load asks for.
class QMAbstractMediaStreamProvider : public QMMediaStreamProvider {
public:
    static std::shared_ptr<QMAbstractMediaStreamProvider> provider();

    void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                      const std::optional<std::string>& parameter,
                                      const Completion& completion) override;

    // The item's preferred scheduling URL with "&timeshift=-N" for a shift
    // of 1 s or more, then the parameter; nullopt without a preferred URL.
    static std::optional<std::string> schedulingURL(const QMMediaPlayerItem& item, int32_t timeshift,
                                                    const std::optional<std::string>& parameter);

    // How the items this provider makes read their URL.
    void setLoadOptions(const av::LoadOptions& options) { loadOptions_ = options; }

protected:
    std::shared_ptr<av::PlayerItem> makeItem(const std::string& url) const;

private:
    av::LoadOptions loadOptions_;
};
