#pragma once

// The application's registration with the share and external-login service.
class ShareAPIManager {
public:
    // QQ, WeChat and Sina Weibo, with their connectors and keys.
    static void shareRegisterApp();
};
