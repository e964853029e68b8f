<?xpl version=1.0?>
<xpl>
 <Entry>
  <URL> file:///a.mp3 </URL>
  <Title>Rock &amp; Roll</Title>
  <Artist>A</Artist>
  <Duration_Type>Verified</Duration_Type>
  <Duration>12.5</Duration>
  <Token Name="genre">jazz</Token>
  <ScanCompletedness>Unreadable</ScanCompletedness>
 </Entry>
 <Entry><URL>http://s</URL><Duration_Type>Infinite</Duration_Type></Entry>
</xpl>
