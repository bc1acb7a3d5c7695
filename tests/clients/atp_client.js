// The ATP component from JScript: created by its ProgID, called late-bound.
// A failed call throws; the error carries the status and the description.
//
// Usage: cscript //nologo atp_client.js [item ID]
var atp = new ActiveXObject("Ostrel.clsATP");

function status(e) {
  return (e.number >>> 0).toString(16);
}

try {
  WScript.Echo("GetLocalCnn: [" + atp.GetLocalCnn() + "]");
} catch (e) {
  WScript.Echo("GetLocalCnn failed: " + status(e) + " | " + e.description);
}

if (WScript.Arguments.length > 0) {
  try {
    // Only the item: no cut-off date, no BOM.
    WScript.Echo("Show: " + atp.Show(parseInt(WScript.Arguments(0), 10)));
  } catch (e) {
    WScript.Echo("Show failed: " + status(e) + " | " + e.description);
  }
}
