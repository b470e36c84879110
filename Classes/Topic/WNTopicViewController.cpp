#include "Classes/Topic/WNTopicViewController.h"

WNTopicViewController::WNTopicViewController() { setTitle("专题"); }
