#pragma once
#include "platform/ui/ViewController.h"

// Root page of the topics tab; its topic lists come with the topics feature.
class WNTopicViewController : public ui::ViewController {
public:
    WNTopicViewController();
};
