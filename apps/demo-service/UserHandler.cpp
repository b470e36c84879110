#include "apps/demo-service/UserHandler.h"

#include <stdexcept>

#include "apps/demo-service/DataFiles.h"

namespace demo {

namespace {

DemoResponse jsonReply(const nlohmann::json& body) {
    return DemoResponse{200, "application/json; charset=utf-8", body.dump()};
}

DemoResponse envelope(const nlohmann::json& data) {
    return jsonReply({{"code", 200}, {"data", data}, {"timestamp", "0"}});
}

DemoResponse failure(int code, const std::string& message) { return jsonReply({{"code", code}, {"msg", message}}); }

std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

DemoResponse page(const std::string& title, const std::string& body) {
    return DemoResponse{200, "text/html; charset=utf-8",
                        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title) +
                            "</title>\n<style>body { margin: 24px; color: #222e36; } h1 { color: #00cfd1; "
                            "font-size: 24px; } p { margin: 10px 0; } .field { border: 1px solid #c5ccd1; "
                            "padding: 8px; width: 320px; } .button { background-color: #00cfd1; color: #ffffff; "
                            "padding: 8px 24px; }</style></head>\n<body>" +
                            body + "</body></html>\n"};
}

std::string text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

UserHandler::UserHandler(const std::filesystem::path& dataDir) {
    auto file = dataDir / "user" / "users.json";
    if (!std::filesystem::exists(file)) return;
    auto fixture = nlohmann::json::parse(DataFiles::readWhole(file), nullptr, false);
    if (!fixture.is_object()) throw std::runtime_error("malformed user fixture " + file.string());
    for (const char* list : {"users", "external"}) {
        for (const auto& entry : fixture.value(list, nlohmann::json::array())) {
            if (!entry.is_object() || !entry.contains("user") || !entry["user"].is_object())
                throw std::runtime_error("malformed fixture user in " + file.string());
            Account account{text(entry, "loginname"), text(entry, "password"),     text(entry, "provider"),
                            text(entry, "openid"),    text(entry, "access_token"), entry};
            account.reply.erase("loginname");
            account.reply.erase("password");
            account.reply.erase("provider");
            account.reply.erase("openid");
            account.reply.erase("access_token");
            accounts_.push_back(std::move(account));
        }
    }
}

std::optional<DemoResponse> UserHandler::handle(const DemoRequest& request) {
    const std::string& path = request.path;
    if (path == kLoginPath) return login(request);
    if (path == kExternalLoginPath) return externalLogin(request);
    if (path == kBindPhonePath) return bindPhonePage(request);
    if (path == kChangeMobilePath) return changeMobile(request);
    if (path == kForgotPasswordPath)
        return page("找回密码",
                    "<h1>找回密码</h1>\n<p>请输入注册时的手机号，我们将发送验证码。</p>\n"
                    "<p class=\"field\">手机号</p>\n<p><span class=\"button\">获取验证码</span></p>\n");
    if (path.rfind(kUserPrefix, 0) == 0 && path.find('/', std::string(kUserPrefix).size()) == std::string::npos)
        return userInformation(path.substr(std::string(kUserPrefix).size()));
    return std::nullopt;
}

DemoResponse UserHandler::login(const DemoRequest& request) const {
    if (request.method != "POST") return failure(405, "POST only");
    auto name = request.formValue("loginname").value_or("");
    auto password = request.formValue("password").value_or("");
    for (const auto& account : accounts_) {
        if (!account.loginname.empty() && account.loginname == name && account.password == password)
            return envelope(account.reply);
    }
    return failure(401, "用户名或密码错误");
}

DemoResponse UserHandler::externalLogin(const DemoRequest& request) const {
    if (request.method != "POST") return failure(405, "POST only");
    auto provider = request.formValue("provider").value_or("");
    if (provider != "weixin" && provider != "sina" && provider != "qq") return failure(400, "unknown provider");
    if (request.formValue("appkey").value_or("").empty()) return failure(400, "appkey missing");
    auto openid = request.formValue("openid").value_or("");
    auto token = request.formValue("access_token").value_or("");
    for (const auto& account : accounts_) {
        if (!account.provider.empty() && account.provider == provider && account.openid == openid &&
            account.accessToken == token)
            return envelope(account.reply);
    }
    return failure(401, "授权无效");
}

const UserHandler::Account* UserHandler::accountWithId(const std::string& id) const {
    for (const auto& account : accounts_)
        if (text(account.reply["user"], "user_id") == id) return &account;
    return nullptr;
}

size_t UserHandler::accountWithToken(const std::optional<std::string>& token) const {
    if (!token || token->empty()) return accounts_.size();
    for (size_t i = 0; i < accounts_.size(); ++i)
        if (text(accounts_[i].reply["user"], "thirdToken") == *token) return i;
    return accounts_.size();
}

DemoResponse UserHandler::userInformation(const std::string& id) const {
    const Account* account = accountWithId(id);
    if (!account) return failure(404, "no such user");
    const auto& user = account->reply["user"];
    return envelope({{"user_id", id}, {"isIdentify", text(user, "isIdentify")}});
}

DemoResponse UserHandler::bindPhonePage(const DemoRequest& request) const {
    size_t index = accountWithToken(request.header("SSOTK"));
    if (index == accounts_.size())
        return page("绑定手机号", "<h1>绑定手机号</h1>\n<p>登录已失效，请重新登录后再绑定手机号。</p>\n");
    const Account* account = &accounts_[index];
    const auto& user = account->reply["user"];
    bool bound = text(user, "isIdentify") == "1";
    std::string next = request.queryValue("next_action").value_or("");
    return page("绑定手机号", "<h1>绑定手机号</h1>\n<p>" + htmlEscaped(text(user, "nickname")) + "，" +
                                  (bound ? "您已绑定手机号 " + htmlEscaped(text(account->reply, "mobile")) + "。"
                                         : std::string("您还没有绑定手机号，绑定后即可发表评论。")) +
                                  "</p>\n<p class=\"field\">手机号</p>\n<p class=\"field\">验证码</p>\n"
                                  "<p><a class=\"button\" href=\"" +
                                  htmlEscaped(next) + "\">" + (bound ? "更换手机号" : "立即绑定") + "</a></p>\n");
}

DemoResponse UserHandler::changeMobile(const DemoRequest& request) {
    size_t index = accountWithToken(request.header("SSOTK"));
    if (index == accounts_.size())
        return page("绑定手机号", "<h1>绑定手机号</h1>\n<p>登录已失效，请重新登录后再绑定手机号。</p>\n");
    auto mobile = request.queryValue("mobile");
    if (!mobile || mobile->empty()) return page("绑定手机号", "<h1>绑定手机号</h1>\n<p>请输入手机号。</p>\n");
    accounts_[index].reply["user"]["isIdentify"] = "1";
    accounts_[index].reply["mobile"] = *mobile;
    return page("绑定手机号", "<h1>绑定成功</h1>\n<p>手机号 " + htmlEscaped(*mobile) + " 已绑定。</p>\n");
}

}  // namespace demo
