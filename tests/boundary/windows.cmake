# Wine tests of Ostrel.dll and OstrelHost.dll.
