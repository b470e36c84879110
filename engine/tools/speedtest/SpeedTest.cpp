#include "engine/tools/speedtest/SpeedTest.h"

#include <tinyxml2.h>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/json/Json.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/tools/upnp/TinyxmlElement.h"

namespace tools::speedtest {
namespace {

using namespace core::common;
using core::supernode::HttpDownloader;

constexpr LogScope kSpeedTestLog("tool::speedtest::SpeedTest");
constexpr LogScope kStartLog("tool::speedtest::start");
constexpr LogScope kTestLog("tool::SpeedTest::startNextTest");
constexpr LogScope kSetupLog("tool::SpeedTest::start");
constexpr LogScope kDataLog("tool::speedtest::SpeedTest::onHttpDownloadData");
constexpr LogScope kCompleteLog("tool::speedtest::SpeedTest:onHttpDownloadCompleted");

int32_t ToInt32(int64_t value) { return static_cast<int32_t>(value); }
// Download figures read -1 while their stage has not happened.
int64_t Known(int64_t figure) { return figure < 0 ? 0 : figure; }

// Whether the server answered the request itself, not with an error page.
bool Answered(const HttpDownloader& downloader) {
    return downloader.GetResponse().succeeded && downloader.GetResponse().responseCode >= 200 &&
           downloader.GetResponse().responseCode < 300;
}

std::string NodeListHost(const std::string& configured) {
    if (!configured.empty()) return configured;
    using core::supernode::Enviroment;
    const Enviroment* environment = Enviroment::Instance();
    return environment ? environment->GetServiceHost(Enviroment::kSchedulerHost) : Enviroment::kSchedulerHost;
}

void AddTextElement(tinyxml2::XMLDocument& document, tinyxml2::XMLElement& parent, const char* name,
                    const std::string& text) {
    tinyxml2::XMLElement* element = document.NewElement(name);
    element->SetText(text.c_str());
    parent.InsertEndChild(element);
}

}  // namespace

SpeedTest::SpeedTest(boost::asio::io_context& ioService)
    : ioService_(ioService), timer_(std::make_unique<core::common::SteadyTimer>(ioService)) {}

SpeedTest::~SpeedTest() {
    CancelTimer();
    if (download_) download_->Stop();
}

bool SpeedTest::start(int32_t size, int32_t timeout, int32_t nodeLimit) {
    if (running_) {
        if (nodeLimit == nodeLimit_ && timeout == testTimeout_ && size == sizeParam_) {
            kStartLog(kLogInfo, "has a testing now");
            return true;
        }
        stop();
        kStartLog(kLogInfo, "has a testing now,stop first");
    }
    running_ = true;
    items_.clear();
    nodeLimit_ = nodeLimit;
    testTimeout_ = timeout;
    sizeParam_ = size;
    currentIndex_ = 0;
    kSetupLog(kLogInfo, "timeout(%d),size(%d),node(%d)", timeout, size, nodeLimit);
    nodeListUrl_ = "http://" + NodeListHost(nodeListHost) +
                   "/recommend?format=2&mode=1&random=0&size=" + std::to_string(sizeParam_);
    requestNodeList();
    return true;
}

bool SpeedTest::stop() {
    CancelTimer();
    if (download_) {
        download_->Stop();
        download_.reset();
    }
    running_ = false;
    kSpeedTestLog(kLogInfo, "stop");
    return true;
}

void SpeedTest::DropDownload(const char* reason) {
    if (!download_) return;
    download_->LogResult(reason);
    download_->Stop();
    download_.reset();
}

void SpeedTest::CancelTimer() { timer_->Cancel(); }

void SpeedTest::ArmTimer(int64_t milliseconds, void (SpeedTest::*handler)()) {
    CancelTimer();
    timer_->ArmFor(*this, std::chrono::milliseconds(milliseconds), handler);
}

void SpeedTest::requestNodeList() {
    DropDownload("cancel");
    download_ = std::make_shared<HttpDownloader>(ioService_, this);
    download_->SetLogLabels(kNodeListTag);
    download_->Start(nodeListUrl_, false);
    ArmTimer(nodeListTimeoutMs_, &SpeedTest::OnNodeListTimeout);
}

void SpeedTest::OnNodeListTimeout() {
    DropDownload("timeout");
    kSpeedTestLog(kLogError, "downLoad G3 url(%s) is timeout ", nodeListUrl_.c_str());
    status_ = kListTimedOut;
    running_ = false;
}

void SpeedTest::EndList(int32_t listStatus, const char* format, const std::string& body) {
    status_ = listStatus;
    running_ = false;
    kSpeedTestLog(kLogError, format, body.c_str());
}

bool SpeedTest::OnNodeList(HttpDownloader& downloader) {
    CancelTimer();
    if (!Answered(downloader)) {
        EndList(kListUnreadable, "node list request failed: %s", downloader.GetResponse().responseDetails.c_str());
        return false;
    }
    tinyxml2::XMLDocument document;
    const std::string& body = downloader.GetResponse().responseBody;
    if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) {
        EndList(kListUnreadable, "parse xml failed %s", body);
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr) {
        EndList(kListUnreadable, "get xml root failed %s", body);
        return false;
    }
    namespace xml = tools::upnp::tinyxml_element;
    host_ = xml::get_text(root, "host", "");
    geo_ = xml::get_text(root, "geo", "");
    ipstart_ = xml::get_text(root, "ipstart", "");
    ipend_ = xml::get_text(root, "ipend", "");
    desc_ = xml::get_text(root, "desc", "");
    items_.clear();
    const tinyxml2::XMLElement* list = root->FirstChildElement("nodelist");
    for (const tinyxml2::XMLElement* node = list ? list->FirstChildElement() : nullptr; node != nullptr;
         node = node->NextSiblingElement()) {
        TestCase& item = items_.emplace_back();
        // Attributes count by position, whatever their names.
        std::string* slots[] = {&item.gone, &item.name, &item.attribute3, &item.attribute4, &item.attribute5};
        const tinyxml2::XMLAttribute* attribute = node->FirstAttribute();
        for (std::string* slot : slots) {
            if (attribute == nullptr) break;
            *slot = attribute->Value();
            attribute = attribute->Next();
        }
        item.url = node->GetText() ? node->GetText() : "";
    }
    status_ = kListReceived;
    startNextTest(currentIndex_);
    return true;
}

TestCase* SpeedTest::CurrentItem() {
    return currentIndex_ >= 0 && static_cast<size_t>(currentIndex_) < items_.size() ? &items_[currentIndex_] : nullptr;
}

void SpeedTest::startNextTest(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= items_.size() || index >= nodeLimit_) {
        running_ = false;
        return;
    }
    TestCase& item = items_[index];
    kTestLog(kLogInfo, "start test, case(%d/%d), url(%s)", index, static_cast<int>(items_.size()), item.url.c_str());
    DropDownload("cancel");
    download_ = std::make_shared<HttpDownloader>(ioService_, this);
    download_->SetLogLabels(kNodeTag);
    download_->Start(item.url, false);
    item.startTime = GetTickMicroseconds();
    ArmTimer(int64_t{testTimeout_} * 1000, &SpeedTest::OnNodeTimeout);
}

void SpeedTest::FillFromDownload(TestCase& item, const HttpDownloader& downloader) {
    item.speed = Known(downloader.GetFigures().speed);
    item.size = ToInt32(Known(downloader.GetResponse().contentLength));
    item.utime = ToInt32(Known(downloader.GetFigures().totalTime));
    item.receivedBytes = downloader.GetResponse().bodyBytes;
}

int32_t SpeedTest::OnHttpData(HttpDownloader* downloader) {
    if (downloader != download_.get()) {
        kDataLog(kLogWarning, "Expired http complete for tag(%s), ignore", downloader->Tag().c_str());
        return 0;
    }
    if (downloader->Tag() != kNodeTag) return 0;
    // Only the amount matters: the test file is not kept.
    downloader->DiscardBody();
    TestCase* item = CurrentItem();
    if (item == nullptr) return 1;
    item->status = TestCase::kTesting;
    FillFromDownload(*item, *downloader);
    item->failed = false;
    item->result = "Testing";
    return 1;
}

void SpeedTest::OnHttpComplete(HttpDownloader* downloader) {
    if (downloader != download_.get()) {
        kCompleteLog(kLogWarning, "Expired http complete for tag(%s), ignore", downloader->Tag().c_str());
        return;
    }
    const std::shared_ptr<HttpDownloader> finished = std::move(download_);
    kSpeedTestLog(kLogInfo, "Http complete for tag(%s),  response code(%d), details(%s), size(%d)",
                  finished->Tag().c_str(), finished->GetResponse().responseCode,
                  finished->GetResponse().responseDetails.c_str(), ToInt32(finished->GetResponse().bodyBytes));
    if (finished->Tag() == kNodeListTag) {
        OnNodeList(*finished);
    } else if (finished->Tag() == kNodeTag) {
        OnNodeComplete(*finished);
    }
}

// A node that answered with an HTTP error, or whose download broke off, has
// no speed worth reporting: it is an error, not a result.
void SpeedTest::OnNodeComplete(HttpDownloader& downloader) {
    CancelTimer();
    if (TestCase* item = CurrentItem()) {
        item->status = TestCase::kCompleted;
        FillFromDownload(*item, downloader);
        if (Answered(downloader)) {
            item->failed = false;
            item->result = "OK";
        } else {
            item->failed = true;
            item->result = "Error";
            item->speed = 0;
        }
        kSpeedTestLog(kLogInfo, "url(%s) speed = %ld", item->url.c_str(), static_cast<long>(item->speed));
    }
    ++currentIndex_;
    startNextTest(currentIndex_);
}

void SpeedTest::OnNodeTimeout() {
    TestCase* item = CurrentItem();
    if (!running_ || item == nullptr) return;
    if (download_) {
        download_->LogResult("timeout");
        download_->Stop();
    }
    item->status = TestCase::kTimedOut;
    if (download_) {
        item->size = ToInt32(Known(download_->GetResponse().contentLength));
        item->utime = ToInt32(Known(download_->GetFigures().connectTime) + Known(download_->GetFigures().transferTime));
        item->receivedBytes = download_->GetResponse().bodyBytes;
    } else {
        item->size = item->utime = 0;
        item->receivedBytes = 0;
    }
    item->endTime = GetTickMicroseconds();
    item->speed =
        item->endTime == item->startTime ? 0 : item->receivedBytes * 1000000 / (item->endTime - item->startTime);
    item->failed = item->speed < 2;
    item->result = "Timeout";
    kSpeedTestLog(kLogInfo, "Test case(%d/%d), url(%s) is timeout ", currentIndex_, static_cast<int>(items_.size()),
                  item->url.c_str());
    download_.reset();
    ++currentIndex_;
    startNextTest(currentIndex_);
}

void SpeedTest::RefreshRunningSpeeds() {
    const int64_t now = GetTickMicroseconds();
    for (TestCase& item : items_) {
        if (item.status != TestCase::kTesting) continue;
        item.endTime = now;
        item.speed =
            item.endTime == item.startTime ? 0 : item.receivedBytes * 1000000 / (item.endTime - item.startTime);
    }
}

int32_t SpeedTest::AllFinish() const { return items_.size() < 2 || running_ ? 0 : 1; }

std::string SpeedTest::getResult(const std::string& format) {
    return format == "json" ? getJsonResult() : getXmlResult();
}

std::string SpeedTest::getJsonResult() {
    RefreshRunningSpeeds();
    json::Value result(json::objectValue);
    json::Value& list = result["items"] = json::Value(json::arrayValue);
    for (const TestCase& item : items_) {
        if (item.status <= TestCase::kWaiting) continue;
        json::Value entry(json::objectValue);
        entry["failed"] = item.failed;
        entry["gone"] = item.gone;
        entry["speed"] = json::Value(static_cast<json::Int64>(item.speed));
        entry["utime"] = item.utime;
        entry["size"] = item.size;
        entry["url"] = item.url;
        entry["name"] = item.name;
        entry["result"] = item.result;
        list.append(entry);
    }
    result["host"] = host_;
    result["ipstart"] = ipstart_;
    result["ipend"] = ipend_;
    result["geo"] = geo_;
    result["desc"] = desc_;
    result["status"] = status_;
    result["allfinish"] = AllFinish();
    return json::toCompactString(result);
}

std::string SpeedTest::getXmlResult() {
    RefreshRunningSpeeds();
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""));
    tinyxml2::XMLElement* root = document.NewElement("root");
    document.InsertEndChild(root);
    const std::pair<const char*, const std::string*> described[] = {
        {"host", &host_}, {"ipstart", &ipstart_}, {"ipend", &ipend_}, {"geo", &geo_}, {"desc", &desc_}};
    AddTextElement(document, *root, "type", "testspeed");
    for (const auto& [name, text] : described) AddTextElement(document, *root, name, *text);
    AddTextElement(document, *root, "status", std::to_string(status_));
    AddTextElement(document, *root, "allfinish", std::to_string(AllFinish()));
    for (const TestCase& item : items_) {
        if (item.status <= TestCase::kWaiting) continue;
        tinyxml2::XMLElement* info = document.NewElement("nodeinfo");
        root->InsertEndChild(info);
        for (const auto& [name, text] : described) AddTextElement(document, *info, name, *text);
        tinyxml2::XMLElement* node = document.NewElement("node");
        node->SetAttribute("failed", item.failed ? "1" : "0");
        node->SetAttribute("gone", item.gone.c_str());
        node->SetAttribute("speed", std::to_string(static_cast<long>(item.speed / 1024)).c_str());
        node->SetAttribute("utime", std::to_string(item.utime).c_str());
        node->SetAttribute("size", std::to_string(item.size).c_str());
        node->SetAttribute("url", item.url.c_str());
        node->SetAttribute("name", item.name.c_str());
        node->SetAttribute("result", item.result.c_str());
        info->InsertEndChild(node);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

}  // namespace tools::speedtest
