// The thirteen descriptor lists of the trigger items: one per setting group plus the action
// items every event source shares. Built once on first use and read-only afterwards, so it
// may be consulted from any thread. Both analyzer families share this one catalogue.
#pragma once

#include "hw/trigger/DescriptorList.h"

class DescriptorCatalogue {
public:
    DescriptorCatalogue();

    DescriptorList Actions;
    DescriptorList PacketErrors;
    DescriptorList FramePackets;
    DescriptorList SplitPackets;
    DescriptorList TokenPackets;
    DescriptorList DataPackets;
    DescriptorList HandshakePackets;
    DescriptorList BusConditions;
    DescriptorList TriggerConditions;
    DescriptorList Counter;
    DescriptorList Sequencer;
    DescriptorList TriggerConnector;
    DescriptorList Recording;
};

const DescriptorCatalogue& GetDescriptorCatalogue();
