#include "Classes/Live/WNLiveViewController.h"

WNLiveViewController::WNLiveViewController() { setTitle("直播"); }
